import { describe, expect, it } from 'vitest';
import { currentAnchor, jumpPosition, stepAnchor } from './anchorNavigation';

const ROW = 20;

// Drives Previous/Next as the viewer does: the current anchor from the scroll position,
// then a step, then a scroll to the target's jump position.
function navigate(anchorRows: number[], presses: (1 | -1)[], maxScroll = Infinity): number[] {
  const positions = anchorRows.map((r) => jumpPosition(r * ROW));
  let scrollTop = 0;
  let last: number | null = null;
  const visited: number[] = [];
  for (const direction of presses) {
    const target = stepAnchor(positions.length, currentAnchor(positions, scrollTop, maxScroll, last), direction);
    if (target === null) break;
    last = target;
    scrollTop = Math.min(positions[target], maxScroll);
    visited.push(anchorRows[target]);
  }
  return visited;
}

describe('change navigation', () => {
  it('with changes at rows 4 and 40 Next goes 4, 40, then back to 4', () => {
    expect(navigate([4, 40], [1, 1, 1])).toEqual([4, 40, 4]);
  });

  it('Previous from the top goes to the last change', () => {
    expect(navigate([4, 40], [-1])).toEqual([40]);
    expect(navigate([4, 40], [-1, -1, -1])).toEqual([40, 4, 40]);
  });

  it('a jump keeps 16 px above the row, never scrolling above the top', () => {
    expect([jumpPosition(0), jumpPosition(10), jumpPosition(80)]).toEqual([0, 0, 64]);
  });

  it('an anchor counts as reached within 2 px, and not before', () => {
    expect(currentAnchor([64, 784], 61)).toBeNull();
    expect(currentAnchor([64, 784], 62)).toBe(0);
    expect(currentAnchor([64, 784], 781)).toBe(0);
    expect(currentAnchor([64, 784], 782)).toBe(1);
  });

  it('changes near the end that the view cannot scroll to the top of are stepped through', () => {
    // The column scrolls at most to 700: both late anchors lie below that.
    expect(navigate([4, 38, 40], [1, 1, 1, 1], 700)).toEqual([4, 38, 40, 4]);
    expect(navigate([4, 38, 40], [-1, -1, -1], 700)).toEqual([40, 38, 4]);
  });

  it('after the user scrolls away from a jump, the scroll position decides again', () => {
    const positions = [64, 784];
    expect(currentAnchor(positions, 0, Infinity, 1)).toBeNull();
    expect(currentAnchor(positions, 400, Infinity, 1)).toBe(0);
  });

  it('without anchors neither button goes anywhere', () => {
    expect(stepAnchor(0, null, 1)).toBeNull();
    expect(stepAnchor(0, null, -1)).toBeNull();
  });
});
