// Panel sizes that the user drags and the page keeps in session storage (per window).

export const SIDEBAR_WIDTH_KEY = 'workspace-sidebar-width';
export const SIDEBAR_SPLIT_KEY = 'kelvra-workspace-sidebar-split';
export const REVIEW_WIDTH_KEY = 'kelvra-review-panel-width';

export const SIDEBAR_WIDTH = { default: 224, min: 150, max: 400 } as const;
export const SIDEBAR_SPLIT = { default: 42, min: 24, max: 72 } as const;
export const REVIEW_MIN_WIDTH = 720;
export const REVIEW_WINDOW_MARGIN = 72;
/**
 * How much of the terminal area the review panel, which lies over it from the right, leaves
 * uncovered when the window is wide enough: part of the leftmost pane column (its tab among
 * the tabs too) stays in sight and takes clicks, so a panel dragged wide never hides every
 * pane.
 */
export const REVIEW_TERMINALS_KEPT = 240;

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/**
 * Review panel bounds: at least 720 px; at most what leaves 240 px of the terminal area
 * uncovered (`besideLeft` is the width of what lies left of it, the sidebar while shown),
 * and never less than 72 px of the window; but never below 720 px, where the window is
 * too narrow for both.
 */
export function reviewWidthBounds(windowWidth: number, besideLeft = 0): { min: number; max: number } {
  const kept = Math.max(REVIEW_WINDOW_MARGIN, besideLeft + REVIEW_TERMINALS_KEPT);
  return { min: REVIEW_MIN_WIDTH, max: Math.max(REVIEW_MIN_WIDTH, windowWidth - kept) };
}

export function clampReviewWidth(width: number, windowWidth: number, besideLeft = 0): number {
  const { min, max } = reviewWidthBounds(windowWidth, besideLeft);
  return clamp(width, min, max);
}

export function defaultReviewWidth(windowWidth: number): number {
  return Math.round(windowWidth * 0.52);
}

function storage(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

/**
 * A stored size read as a decimal integer; missing or unreadable gives the default, and a
 * value outside the bounds is clamped.
 */
export function readStoredSize(key: string, fallback: number, min: number, max: number): number {
  const text = storage()?.getItem(key) ?? null;
  const value = text === null ? NaN : Number.parseInt(text, 10);
  return clamp(Number.isNaN(value) ? fallback : value, min, max);
}

export function storeSize(key: string, value: number): void {
  try {
    storage()?.setItem(key, String(value));
  } catch {
    // A full or unavailable session storage only loses the remembered size.
  }
}
