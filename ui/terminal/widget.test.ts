import { describe, expect, it, vi } from 'vitest';
import { stubMatchMedia, writeParsed } from './realTerminal.testutil';
import { BACKGROUND_FRAME_MS } from './renderPacing';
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

describe('a font-size change', () => {
  it('is drawn in the next frame by a widget whose drawing is paced', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'clearTimeout', 'Date'] });
    try {
      stubMatchMedia();
      const host = document.body.appendChild(document.createElement('div'));
      const widget = new TerminalWidget(12, () => 'default-dark');
      widget.open(host);
      widget.setPaced(true);
      const service = (widget.term as unknown as { _core: { _renderService: { _renderRows(a: number, b: number): void } } })._core
        ._renderService;
      const render = service._renderRows.bind(service);
      const draws: number[] = [];
      service._renderRows = (a, b) => {
        draws.push(performance.now());
        render(a, b);
      };
      widget.write('some text\r\n');
      await vi.advanceTimersByTimeAsync(20);
      const drawn = draws.length;
      expect(drawn).toBeGreaterThan(0);
      // Output drawn just now: new output waits for the paced slot...
      widget.write('more\r\n');
      await vi.advanceTimersByTimeAsync(20);
      expect(draws.length).toBe(drawn);
      await vi.advanceTimersByTimeAsync(BACKGROUND_FRAME_MS);
      expect(draws.length).toBe(drawn + 1);
      // ...a new font size does not.
      widget.setFontSize(14);
      await vi.advanceTimersByTimeAsync(20);
      expect(draws.length).toBe(drawn + 2);
      widget.dispose();
    } finally {
      vi.useRealTimers();
      document.body.replaceChildren();
    }
  });
});

describe('a resize', () => {
  it.each([
    ['new columns take the selection away (the text is rewrapped)', 60, 10, false],
    ['new rows take it away (as xterm.js does)', 40, 14, false],
    ['the same size keeps it', 40, 10, true],
  ])('%s', async (_name, cols, rows, kept) => {
    stubMatchMedia();
    const host = document.body.appendChild(document.createElement('div'));
    const widget = new TerminalWidget(12, () => 'default-dark');
    widget.open(host);
    widget.term.resize(40, 10);
    await writeParsed(widget.term, 'a long line that wraps at forty columns and goes on past them\r\nnext\r\n');
    widget.term.select(0, 1, 10);
    widget.resizeTo({ cols, rows });
    expect(widget.term.hasSelection()).toBe(kept);
    widget.dispose();
    document.body.replaceChildren();
  });
});
