// Stepping through the change anchors of the side-by-side diff: where a jump to an anchor
// scrolls to, which anchor the view is at, and which one Previous or Next goes to.

/** Space kept above an anchor's row when jumping to it. */
export const JUMP_MARGIN = 16;
/** Slack when deciding whether the view has reached an anchor. */
export const REACHED_SLACK = 2;

/** Where a column scrolls to show the row at `rowTop`: 16 px above it, never below 0. */
export function jumpPosition(rowTop: number): number {
  return Math.max(0, rowTop - JUMP_MARGIN);
}

/**
 * The anchor the view is at: the last one whose jump position is at most the scroll
 * position plus 2 px, or null when even the first lies further down. `maxScroll` is the
 * furthest the column can scroll: an anchor whose jump position lies beyond it counts as
 * reached at the bottom. `lastJumped` is the anchor last jumped to: while the view still
 * stands where that jump took it, it is the current one, so that Next steps through
 * several changes near the end of a file that all scroll to the same bottom position.
 */
export function currentAnchor(
  jumpPositions: readonly number[],
  scrollTop: number,
  maxScroll = Infinity,
  lastJumped: number | null = null,
): number | null {
  const reachable = (i: number) => Math.min(jumpPositions[i], Math.max(0, maxScroll));
  if (lastJumped !== null && lastJumped < jumpPositions.length && Math.abs(reachable(lastJumped) - scrollTop) <= REACHED_SLACK) {
    return lastJumped;
  }
  let current: number | null = null;
  for (let i = 0; i < jumpPositions.length; i++) {
    if (reachable(i) <= scrollTop + REACHED_SLACK) current = i;
    else break;
  }
  return current;
}

/**
 * The anchor Previous (-1) or Next (+1) goes to from `current`, cyclically; with no
 * current anchor Next goes to the first and Previous to the last. Null without anchors.
 */
export function stepAnchor(count: number, current: number | null, direction: 1 | -1): number | null {
  if (count === 0) return null;
  if (current === null) return direction === 1 ? 0 : count - 1;
  return (current + direction + count) % count;
}
