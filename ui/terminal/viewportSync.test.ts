import { Terminal } from '@xterm/xterm';
import { describe, expect, it } from 'vitest';
import { syncViewportPerFrame } from './viewportSync';
import { nextFrame, withOpenedTerminal, writeParsed } from './realTerminal.testutil';

interface ScrollArea {
  setScrollDimensions(dimensions: unknown): void;
}

let term: Terminal;
let areaUpdates: number;

// Each test's widget has its scroll-area updates counted.
withOpenedTerminal((t) => {
  term = t;
  areaUpdates = 0;
  const area = (t as unknown as { _core: { _viewport: { _scrollableElement: ScrollArea } } })._core._viewport
    ._scrollableElement;
  const update = area.setScrollDimensions.bind(area);
  area.setScrollDimensions = (dimensions) => {
    areaUpdates++;
    update(dimensions);
  };
});

const write = (text: string) => writeParsed(term, text);

describe('syncViewportPerFrame', () => {
  it('without it, the widget updates its scroll area once per scrolled line', async () => {
    await write('line\r\n'.repeat(300));
    expect(areaUpdates).toBeGreaterThanOrEqual(290);
  });

  it('with it, a flood of lines updates the scroll area once, in the next frame', async () => {
    expect(syncViewportPerFrame(term)).toBe(true);
    await write('line\r\n'.repeat(300));
    expect(areaUpdates).toBe(0);
    await nextFrame();
    await nextFrame();
    expect(areaUpdates).toBe(1);
    // The next lines are again one update, in the frame after them.
    await write('more\r\n'.repeat(50));
    await nextFrame();
    await nextFrame();
    expect(areaUpdates).toBe(2);
  });

  it('changes nothing on a widget without the expected viewport', () => {
    expect(syncViewportPerFrame(new Terminal())).toBe(false); // never opened
    expect(syncViewportPerFrame({ _core: { _viewport: { _sync: 1 } } })).toBe(false);
  });
});
