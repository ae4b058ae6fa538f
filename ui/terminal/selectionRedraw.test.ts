import { Terminal } from '@xterm/xterm';
import { describe, expect, it } from 'vitest';
import { skipEmptySelectionRedraws } from './selectionRedraw';
import { nextFrame, withOpenedTerminal, writeParsed } from './realTerminal.testutil';

interface RendererLike {
  handleSelectionChanged(start: unknown, end: unknown, columnSelectMode: boolean): void;
}

let term: Terminal;
/** The selection ends handed to the renderer, one entry per selection redraw. */
let redraws: { start: unknown; end: unknown }[];

// Each test's widget has its selection redraws recorded.
withOpenedTerminal((t) => {
  term = t;
  redraws = [];
  const renderer = (t as unknown as { _core: { _renderService: { _renderer: { value: RendererLike } } } })._core
    ._renderService._renderer.value;
  const changed = renderer.handleSelectionChanged.bind(renderer);
  renderer.handleSelectionChanged = (start, end, columnSelectMode) => {
    redraws.push({ start, end });
    changed(start, end, columnSelectMode);
  };
});

const write = (text: string) => writeParsed(term, text);

/** Lets the widget's frame callbacks (the selection redraw among them) run. */
async function frames(): Promise<void> {
  await nextFrame();
  await nextFrame();
}

describe('skipEmptySelectionRedraws', () => {
  it('without it, scrolling output redraws the (absent) selection in the next frame', async () => {
    await write('line\r\n'.repeat(30));
    await frames();
    expect(redraws.length).toBeGreaterThan(0);
    expect(redraws.every((r) => r.start === undefined)).toBe(true);
  });

  it('with it, scrolling output without a selection asks for no selection redraw', async () => {
    expect(skipEmptySelectionRedraws(term)).toBe(true);
    // The first request goes through (what was drawn before is not known), and the
    // widget's first full draw hands the selection over once by itself.
    await write('line\r\n'.repeat(30));
    await frames();
    const first = redraws.length;
    for (let i = 0; i < 5; i++) {
      await write('more\r\n'.repeat(20));
      await frames();
    }
    expect(redraws.length).toBe(first);
  });

  it('a selection is still drawn, moved with the scrolling text, and taken away when cleared', async () => {
    skipEmptySelectionRedraws(term);
    await write('line\r\n'.repeat(30));
    await frames();
    redraws = [];
    term.select(0, 25, 4);
    await frames();
    expect(redraws.at(-1)).toEqual({ start: [0, 25], end: [4, 25] });
    // Output scrolls: the highlight is redrawn where the text is now.
    await write('more\r\n'.repeat(3));
    await frames();
    expect(redraws.length).toBeGreaterThanOrEqual(2);
    term.clearSelection();
    await frames();
    const cleared = redraws.length;
    expect(redraws.at(-1)).toEqual({ start: undefined, end: undefined });
    // Once taken away, scrolling again asks for nothing.
    await write('more\r\n'.repeat(20));
    await frames();
    expect(redraws.length).toBe(cleared);
  });

  it.each([
    ['a resize', () => term.resize(50, 12)],
    ['a font change', () => (term.options.fontSize = 20)],
  ])('with it, %s redraws the selection only when there is one; the rows are drawn in the next frame', async (_name, change) => {
    skipEmptySelectionRedraws(term);
    await write('line\r\n'.repeat(5));
    await frames();
    redraws = [];
    change();
    expect(redraws).toEqual([]);
    await frames();
    const rows = term.element!.querySelector('.xterm-rows')!;
    expect(rows.textContent).toContain('line');
    term.select(0, 1, 3);
    await frames();
    redraws = [];
    term.resize(60, 14);
    expect(redraws.at(-1)).toEqual({ start: [0, 1], end: [3, 1] });
  });

  it('with it, a selection taken away is not drawn again by the next resize or font change', async () => {
    skipEmptySelectionRedraws(term);
    await write('line\r\n'.repeat(5));
    term.select(0, 1, 3);
    await frames();
    term.clearSelection();
    await frames();
    const selection = term.element!.querySelector('.xterm-selection')!;
    expect(selection.children.length).toBe(0);
    term.resize(50, 10);
    term.options.fontSize = 20;
    await frames();
    expect(selection.children.length).toBe(0);
  });

  it('without it, a resize redraws the (absent) selection, and every row with it, at once', () => {
    term.resize(50, 12);
    expect(redraws.length).toBeGreaterThan(0);
  });

  it('changes nothing on a widget without the expected selection service', () => {
    expect(skipEmptySelectionRedraws(new Terminal())).toBe(false); // never opened
    expect(skipEmptySelectionRedraws({ _core: { _selectionService: { _refresh: 1 } } })).toBe(false);
    const service = { _refresh() {}, _refreshAnimationFrame: undefined, _model: {} };
    expect(skipEmptySelectionRedraws({ _core: { _selectionService: service, _renderService: {} } })).toBe(false);
  });
});
