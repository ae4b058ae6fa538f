import { describe, expect, it } from 'vitest';
import { diffTable } from './diffRows';
import { charColumns, expandTabs, uniformLayout, wrappedLayout, wrappedLines } from './rowLayout';

describe('lines a text takes when wrapped', () => {
  it.each([
    ['', 10, 1],
    ['0123456789', 10, 1],
    ['0123456789a', 10, 2],
    ['x'.repeat(95), 20, 5],
    // a tab runs to the next stop of 8: 8 + 8 + 1 characters
    ['\t\tx', 8, 3],
    // two columns per wide character: 5 fit in 10, the sixth starts a line
    ['日本語のテキスト', 10, 2],
    // a wide character never splits: 3 fit in 7, one column is left over on each line
    ['日日日日日日日', 7, 3],
    // Latin with accents, Greek and Cyrillic are one column each
    ['données αβγ жз', 14, 1],
    // a carriage return is drawn as a space
    ['abc\r', 4, 1],
    // astral characters (emoji) count three
    ['😀😀😀', 6, 2],
  ])('%j at %i characters takes %i lines', (text, columns, lines) => {
    expect(wrappedLines(text, columns)).toBe(lines);
  });

  it('counts characters no narrower than they are drawn', () => {
    expect([charColumns(0x41), charColumns(0xe9), charColumns(0x416), charColumns(0x65e5), charColumns(0x1f600), charColumns(0x1b)]).toEqual([1, 1, 1, 2, 3, 2]);
    expect(expandTabs('a\tbc\td')).toBe('a       bc      d');
  });
});

describe('row layout', () => {
  it('one line per row without wrapping', () => {
    const layout = uniformLayout(5, 10);
    expect([layout.total, layout.top(3), layout.height(2), layout.rowAt(25), layout.rowAt(-4), layout.rowAt(999)]).toEqual([50, 30, 10, 2, 0, 4]);
  });

  it('a wrapped row is as high as its longer side, so both columns stay aligned', () => {
    // row 0 same (short), row 1 change (old 25 chars, new 5), row 2 add (45 chars), row 3 same
    const table = diffTable(`a\n${'o'.repeat(25)}\nz\n`, `a\nshort\n${'n'.repeat(45)}\nz\n`);
    const layout = wrappedLayout(table, { old: 10, new: 20 }, 10);
    expect([0, 1, 2, 3].map((i) => layout.height(i))).toEqual([10, 30, 30, 10]);
    expect([0, 1, 2, 3, 4].map((i) => layout.top(i))).toEqual([0, 10, 40, 70, 80]);
    expect(layout.total).toBe(80);
    expect([0, 9, 10, 39, 40, 75, 500].map((y) => layout.rowAt(y))).toEqual([0, 0, 1, 1, 2, 3, 3]);
  });

  it('20,000 rows lay out and are found by their offset', () => {
    const text = Array.from({ length: 20_000 }, (_, i) => (i % 10 === 0 ? 'x'.repeat(35) : 'y')).join('\n');
    const layout = wrappedLayout(diffTable(text, text), { old: 10, new: 10 }, 1);
    expect(layout.total).toBe(20_000 + 2_000 * 3);
    expect(layout.rowAt(layout.top(12_345))).toBe(12_345);
    expect(layout.rowAt(layout.top(12_340) + 3)).toBe(12_340);
  });
});
