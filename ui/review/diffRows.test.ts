import { describe, expect, it } from 'vitest';
import { changeAnchors, diffRows, lineTokens, type DiffRow } from './diffRows';

// A row as a short text: kind, then old "number:text" and new "number:text" ("-" for none).
function show(row: DiffRow): string {
  const side = (n?: number, t?: string) => (n === undefined ? '-' : `${n}:${t}`);
  return `${row.kind} ${side(row.oldNumber, row.oldText)} ${side(row.newNumber, row.newText)}`;
}

describe('diff rows', () => {
  const cases: { name: string; old: string; new: string; rows: string[] }[] = [
    {
      name: 'a one-line change pairs the removed and added line in one change row',
      old: 'a\nb\nc\n',
      new: 'a\nB\nc\n',
      rows: ['same 1:a 1:a', 'change 2:b 2:B', 'same 3:c 3:c'],
    },
    {
      name: 'replacing 3 lines by 5 gives 3 change rows and 2 add rows, the old side empty in those',
      old: 'top\n1\n2\n3\nend\n',
      new: 'top\nv\nw\nx\ny\nz\nend\n',
      rows: ['same 1:top 1:top', 'change 2:1 2:v', 'change 3:2 3:w', 'change 4:3 4:x', 'add - 5:y', 'add - 6:z', 'same 5:end 7:end'],
    },
    {
      name: 'adding a final line break changes the last line',
      old: 'one\ntwo',
      new: 'one\ntwo\n',
      rows: ['same 1:one 1:one', 'change 2:two 2:two'],
    },
    {
      name: 'a removed blank line replaced by text is one change row',
      old: 'x\n\ny\n',
      new: 'x\ntext\ny\n',
      rows: ['same 1:x 1:x', 'change 2: 2:text', 'same 3:y 3:y'],
    },
    {
      name: 'lines removed alone are delete rows with the new numbers running on',
      old: 'a\nb\nc\nd\n',
      new: 'a\nd\n',
      rows: ['same 1:a 1:a', 'delete 2:b -', 'delete 3:c -', 'same 4:d 2:d'],
    },
    {
      name: 'a new file is all add rows',
      old: '',
      new: 'x\ny',
      rows: ['add - 1:x', 'add - 2:y'],
    },
    {
      name: '"\\r\\n" ends a line like "\\n" and its "\\r" stays in the text',
      old: 'a\r\nb\r\n',
      new: 'a\r\nc\r\n',
      rows: ['same 1:a\r 1:a\r', 'change 2:b\r 2:c\r'],
    },
  ];
  it.each(cases)('$name', ({ old, new: next, rows }) => {
    expect(diffRows(old, next).map(show)).toEqual(rows);
  });

  it('splits a text into lines with their line ends, dropping a final empty piece', () => {
    expect(lineTokens('a\nb\r\nc')).toEqual(['a\n', 'b\r\n', 'c']);
    expect(lineTokens('a\n\n')).toEqual(['a\n', '\n']);
    expect(lineTokens('')).toEqual([]);
  });

  it('marks the first row of every run of changes as an anchor', () => {
    const rows = diffRows('a\nb\nc\nd\ne\n', 'A\nb\nC\nD\ne\nf\n');
    expect(rows.map((r) => r.kind)).toEqual(['change', 'same', 'change', 'change', 'same', 'add']);
    expect(changeAnchors(rows)).toEqual([0, 2, 5]);
  });
});
