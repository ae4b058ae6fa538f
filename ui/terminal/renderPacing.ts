// How often a widget draws. xterm.js draws the rows that changed in every animation frame;
// a terminal that floods output then costs a full redraw of its pane in every frame (row
// elements rebuilt, laid out, painted and composited, which without a GPU is as much work
// as the parsing). A terminal the user is not working in draws at most every
// `BACKGROUND_FRAME_MS`: its text is still parsed at once (what it shows and what is read
// from its buffer stay current), only the drawing waits for the next slot. The terminal
// the user works in draws in every frame, except while its output comes faster than it is
// parsed (a `cat` of a large file): every frame then redraws the whole pane, which without a
// GPU takes most of a frame's time and leaves the parser a small share of it, so such a
// terminal draws at most every `BEHIND_FRAME_MS` until it has caught up.

export const BACKGROUND_FRAME_MS = 100;
export const BEHIND_FRAME_MS = 250;

/** How long a widget waits at least between two drawing passes. */
export function drawInterval(paced: boolean, behind: boolean): number {
  return Math.max(paced ? BACKGROUND_FRAME_MS : 0, behind ? BEHIND_FRAME_MS : 0);
}

/** The part of xterm.js's render debouncer this relies on (its own, unexported members). */
interface DebouncerLike {
  _innerRefresh(): void;
  _animationFrame: number | undefined;
}

interface CoreLike {
  _renderService?: { _renderDebouncer?: DebouncerLike };
}

/**
 * Makes an opened widget draw at most once per `interval()` milliseconds (asked at each
 * frame; 0 draws in every frame). Returns false, changing nothing, when the widget has no
 * render debouncer of the expected shape (not opened yet, or another xterm.js version).
 */
export function paceRendering(term: object, interval: () => number, win: Window = window): boolean {
  const debouncer = (term as { _core?: CoreLike })._core?._renderService?._renderDebouncer;
  if (!debouncer || typeof debouncer._innerRefresh !== 'function') return false;
  const draw = debouncer._innerRefresh.bind(debouncer);
  let last = -Infinity;
  debouncer._innerRefresh = () => {
    const now = performance.now();
    if (now - last < interval()) {
      // Still requested (so no second frame is asked for meanwhile): look again next frame.
      debouncer._animationFrame = win.requestAnimationFrame(() => debouncer._innerRefresh());
      return;
    }
    last = now;
    draw();
  };
  return true;
}
