// The width of the panel's left sidebar (the changed-files list or the tree): one stored
// value in this window's session storage, shared by both views and clamped to the bounds
// of the view that shows it.
import { clamp, readStoredSize, storeSize } from '../layout/sizes';
import type { ReviewView } from './reviewStore';

export const REVIEW_SIDEBAR_WIDTH_KEY = 'kelvra-review-sidebar-width';

export const SIDEBAR_BOUNDS: Record<ReviewView, { default: number; min: number; max: number }> = {
  review: { default: 280, min: 220, max: 520 },
  preview: { default: 320, min: 240, max: 560 },
};

/** The stored width, or null when none is stored (or it is unreadable). */
export function readSidebarWidth(): number | null {
  const value = readStoredSize(REVIEW_SIDEBAR_WIDTH_KEY, NaN, -Infinity, Infinity);
  return Number.isNaN(value) ? null : value;
}

/** The width a view shows: the stored one (else the view's default) within its bounds. */
export function sidebarWidth(view: ReviewView, stored: number | null): number {
  const b = SIDEBAR_BOUNDS[view];
  return clamp(stored ?? b.default, b.min, b.max);
}

/** Clamps a dragged width to the view's bounds and stores it; returns it. */
export function storeSidebarWidth(view: ReviewView, width: number): number {
  const b = SIDEBAR_BOUNDS[view];
  const w = clamp(Math.round(width), b.min, b.max);
  storeSize(REVIEW_SIDEBAR_WIDTH_KEY, w);
  return w;
}
