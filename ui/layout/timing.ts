// Deferring work to the browser's idle moments and to after the next paint.
import { useEffect, useState } from 'react';

type IdleWindow = Window & {
  requestIdleCallback?: (cb: () => void, opts?: { timeout: number }) => number;
  cancelIdleCallback?: (id: number) => void;
};

/**
 * Runs `cb` at the browser's next idle moment, at most `timeout` ms later; where idle
 * callbacks are missing, after `fallbackMs`. Returns the function that cancels it.
 */
export function whenIdle(cb: () => void, timeout: number, fallbackMs: number): () => void {
  const w = window as IdleWindow;
  if (typeof w.requestIdleCallback === 'function') {
    const id = w.requestIdleCallback(cb, { timeout });
    return () => w.cancelIdleCallback?.(id);
  }
  const id = window.setTimeout(cb, fallbackMs);
  return () => window.clearTimeout(id);
}

/** Runs `cb` after two animation frames (once the current state has painted). */
export function afterTwoFrames(cb: () => void): () => void {
  let second = 0;
  const first = requestAnimationFrame(() => {
    second = requestAnimationFrame(cb);
  });
  return () => {
    cancelAnimationFrame(first);
    if (second) cancelAnimationFrame(second);
  };
}

/** True once `active` has been true for two animation frames; false again while inactive. */
export function usePainted(active: boolean): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    if (!active) return;
    const cancel = afterTwoFrames(() => setPainted(true));
    return () => {
      cancel();
      setPainted(false);
    };
  }, [active]);
  return painted && active;
}

/** True once `active` has been true and the browser reported an idle moment. */
export function useIdleReached(active: boolean, timeout: number, fallbackMs: number): boolean {
  const [reached, setReached] = useState(false);
  useEffect(() => {
    if (!active) return;
    const cancel = whenIdle(() => setReached(true), timeout, fallbackMs);
    return () => {
      cancel();
      setReached(false);
    };
  }, [active, timeout, fallbackMs]);
  return reached && active;
}
