import { Terminal } from '@xterm/xterm';
import { describe, expect, it } from 'vitest';
import { paceRendering } from './renderPacing';
import { nextFrame, withOpenedTerminal, writeParsed } from './realTerminal.testutil';

let term: Terminal;
let draws: number[];

// Each test's widget has its drawing passes timed.
withOpenedTerminal((t) => {
  term = t;
  draws = [];
  const service = (t as unknown as { _core: { _renderService: { _renderRows(a: number, b: number): void } } })._core
    ._renderService;
  const render = service._renderRows.bind(service);
  service._renderRows = (a, b) => {
    draws.push(performance.now());
    render(a, b);
  };
});

const write = (text: string) => writeParsed(term, text);

describe('paceRendering', () => {
  it('a paced widget draws at most once per interval however often output comes, and the last output is drawn', async () => {
    let interval = 100;
    expect(paceRendering(term, () => interval)).toBe(true);
    await nextFrame();
    await nextFrame();
    draws = [];
    const start = performance.now();
    let lastWrite = 0;
    for (let i = 0; i < 30; i++) {
      await write(`line ${i}\r\n`);
      // Taken once the write is parsed and before the next frame, which may already draw it.
      lastWrite = performance.now();
      await nextFrame();
    }
    for (let i = 0; draws.at(-1)! < lastWrite && i < 100; i++) await nextFrame();
    expect(draws.at(-1)).toBeGreaterThanOrEqual(lastWrite);
    for (let i = 1; i < draws.length; i++) expect(draws[i] - draws[i - 1]).toBeGreaterThanOrEqual(interval - 1);
    // Fewer passes than frames whenever frames come faster than the interval; a loaded
    // machine whose frames are slower than the interval may draw in each of them.
    expect(draws.length).toBeLessThanOrEqual(Math.floor((draws.at(-1)! - start) / interval) + 1);

    // Back to every frame: output is drawn in the next frame.
    interval = 0;
    await nextFrame();
    await nextFrame();
    for (let i = 0; i < 5; i++) {
      const before = draws.length;
      await write(`now ${i}\r\n`);
      await nextFrame();
      await nextFrame();
      expect(draws.length).toBeGreaterThan(before);
    }
  });

  it('changes nothing on a widget without the expected render debouncer', () => {
    expect(paceRendering(new Terminal(), () => 100)).toBe(false); // never opened
    expect(paceRendering({ _core: { _renderService: {} } }, () => 100)).toBe(false);
  });
});
