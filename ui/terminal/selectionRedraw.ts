// xterm.js asks its renderer to redraw the selection after every scroll, whether or not
// anything is selected, and the DOM renderer answers each request by rebuilding every row
// of the viewport at once, outside the widget's frame pacing (./renderPacing). A terminal
// flooding output then rebuilds its whole viewport in every frame, which on a machine
// without a GPU is most of the page's main thread. A request that goes from no selection
// to no selection changes nothing on the screen, so it is dropped; the rows themselves are
// redrawn by the widget's (paced) render loop as their text changes.
//
// The DOM renderer also redraws the selection, and with it every row at once, each time the
// widget is resized or its font changes, before the rows are drawn again in the next frame
// anyway. After a font change it measures each glyph's width on the spot there too, and
// each such measure lays out the whole page: with four terminals, a font-size step costs
// a dozen layouts of every pane. Every renderer the widget gets therefore skips a
// selection redraw from no selection to no selection as well.

/** The selection model's ends as the renderer gets them. */
interface SelectionModelLike {
  readonly finalSelectionStart: [number, number] | undefined;
  readonly finalSelectionEnd: [number, number] | undefined;
}

/** The part of xterm.js's selection service this relies on (its own, unexported members). */
interface SelectionServiceLike {
  _refresh(): void;
  _refreshAnimationFrame: number | undefined;
  _model?: SelectionModelLike;
}

/** A renderer's own selection redraw (the DOM renderer's and the WebGL renderer's). */
interface RendererLike {
  handleSelectionChanged(start: [number, number] | undefined, end: [number, number] | undefined, columnSelectMode: boolean): void;
  /** The DOM renderer's record of the selection it drew. */
  _selectionRenderModel?: { clear(): void };
}

/** The part of xterm.js's render service this relies on. */
interface RenderServiceLike {
  setRenderer(renderer: RendererLike): void;
  _renderer?: { value?: RendererLike };
}

interface CoreLike {
  _selectionService?: SelectionServiceLike;
  _renderService?: RenderServiceLike;
}

/**
 * Makes one renderer skip its selection redraws from no selection to no selection. A
 * selection that goes is also forgotten by the DOM renderer's record of what it drew, which
 * it would otherwise draw again at the next resize or font change, on whatever text its
 * cells then hold.
 */
function skipEmptyRendererRedraws(renderer: RendererLike | undefined): void {
  if (!renderer || typeof renderer.handleSelectionChanged !== 'function') return;
  const changed = renderer.handleSelectionChanged.bind(renderer);
  // Unknown at first: the first request always goes through.
  let drawn = true;
  renderer.handleSelectionChanged = (start, end, columnSelectMode) => {
    const now = start !== undefined && end !== undefined;
    if (!now) renderer._selectionRenderModel?.clear();
    if (!now && !drawn) return;
    drawn = now;
    changed(start, end, columnSelectMode);
  };
}

/**
 * Makes an opened widget and its renderers skip the selection redraws that change nothing
 * (no selection before, none after). Returns false, changing nothing, when the widget has
 * no selection or render service of the expected shape (not opened yet, or another xterm.js
 * version).
 */
export function skipEmptySelectionRedraws(term: object): boolean {
  const core = (term as { _core?: CoreLike })._core;
  const service = core?._selectionService;
  const renderService = core?._renderService;
  if (!service || typeof service._refresh !== 'function' || !service._model) return false;
  if (!renderService || typeof renderService.setRenderer !== 'function' || !renderService._renderer) return false;
  // The renderer the widget has now, and each one it gets later (WebGL on and off).
  skipEmptyRendererRedraws(renderService._renderer.value);
  const setRenderer = renderService.setRenderer.bind(renderService);
  renderService.setRenderer = (renderer) => {
    skipEmptyRendererRedraws(renderer);
    setRenderer(renderer);
  };
  const model = service._model;
  const refresh = service._refresh.bind(service);
  // The renderer draws a selection only when both ends are known.
  const selected = () => model.finalSelectionStart !== undefined && model.finalSelectionEnd !== undefined;
  // Unknown at first: the first request always goes through.
  let drawn = true;
  service._refresh = () => {
    const now = selected();
    if (!now && !drawn) {
      service._refreshAnimationFrame = undefined;
      return;
    }
    drawn = now;
    refresh();
  };
  return true;
}
