// xterm.js 6 brings its scroll area (the scroll bar's height and position, which are DOM
// writes) up to date on every single line the buffer scrolls by. A flood of short lines
// scrolls thousands of times per write, and those writes then cost several times the
// parsing itself. The scroll area only needs to be right when a frame is drawn, so the
// per-line update is turned into the widget's own once-per-frame update (which it already
// uses after a resize); updates the widget asks for from inside a frame still run at once.

/** The part of xterm.js's viewport this relies on (its own, unexported members). */
interface ViewportLike {
  _sync(ydisp?: number): void;
  queueSync(ydisp?: number): void;
}

interface CoreLike {
  _viewport?: ViewportLike;
}

/**
 * Makes the scroll area of an opened widget follow the buffer once per frame instead of
 * once per scrolled line. Returns false, changing nothing, when the widget has no viewport
 * of the expected shape (not opened yet, or another xterm.js version).
 */
export function syncViewportPerFrame(term: object): boolean {
  const viewport = (term as { _core?: CoreLike })._core?._viewport;
  if (!viewport || typeof viewport._sync !== 'function' || typeof viewport.queueSync !== 'function') return false;
  const sync = viewport._sync.bind(viewport);
  // The buffer's scroll listener calls it without an argument; the frame callback of
  // `queueSync` passes the position it wants (possibly undefined), and runs it now.
  viewport._sync = (...args: [number?]) => {
    if (args.length === 0) viewport.queueSync();
    else sync(args[0]);
  };
  return true;
}
