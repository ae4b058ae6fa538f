// xterm.js asks its renderer to redraw the selection after every scroll, whether or not
// anything is selected, and the DOM renderer answers each request by rebuilding every row
// of the viewport at once, outside the widget's frame pacing (./renderPacing). A terminal
// flooding output then rebuilds its whole viewport in every frame, which on a machine
// without a GPU is most of the page's main thread. A request that goes from no selection
// to no selection changes nothing on the screen, so it is dropped; the rows themselves are
// redrawn by the widget's (paced) render loop as their text changes.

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

interface CoreLike {
  _selectionService?: SelectionServiceLike;
}

/**
 * Makes an opened widget skip the selection redraws that change nothing (no selection
 * before, none after). Returns false, changing nothing, when the widget has no selection
 * service of the expected shape (not opened yet, or another xterm.js version).
 */
export function skipEmptySelectionRedraws(term: object): boolean {
  const service = (term as { _core?: CoreLike })._core?._selectionService;
  if (!service || typeof service._refresh !== 'function' || !service._model) return false;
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
