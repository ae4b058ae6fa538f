import { describe, expect, it } from 'vitest';
import { writeParsed } from './realTerminal.testutil';
import { TerminalWidget } from './widget';

describe('the terminal widget', () => {
  it.each([
    ['an emoji', '😀', 2],
    ['a Hangul syllable', '한', 2],
    ['a box-drawing line', '─', 1],
    ['a Latin letter', 'a', 1],
  ])('gives %s the cells programs count for it', async (_name, text, cells) => {
    const widget = new TerminalWidget(12, () => 'default-dark');
    await writeParsed(widget.term, `${text}X`);
    const line = widget.term.buffer.active.getLine(0)!;
    expect(line.getCell(0)!.getWidth()).toBe(cells);
    expect(line.getCell(cells)!.getChars()).toBe('X');
    widget.dispose();
  });
});
