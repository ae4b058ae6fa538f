// The line diff under the side-by-side viewer: jsdiff's line diff with default options
// (Myers, lines compared together with their line ends, "\n" and "\r\n" both ending a
// line), computed over lines numbered by content in typed arrays.
//
// The search below is jsdiff's own, step for step: the same diagonals in the same order,
// the same choice between an insertion and a removal (the removal on a tie), the same
// pruning of paths and of diagonals past the edges of the edit graph, and the same way of
// growing the list of components. Its result is therefore exactly jsdiff's, but it
// compares small integers instead of strings and keeps its paths in flat arrays instead
// of one object per step, which makes a 20,000-line file diff several times faster.

/** What a run of lines of the diff is. */
export const SAME = 0;
export const ADDED = 1;
export const REMOVED = 2;
export type PartKind = typeof SAME | typeof ADDED | typeof REMOVED;

/** The diff as runs of lines: `kinds[i]` of `counts[i]` lines, in order. */
export interface LineDiff {
  kinds: Uint8Array;
  counts: Int32Array;
}

/**
 * The text's lines as jsdiff's line diff tokenises it: each line with its line end
 * ("\n" or "\r\n"), the last one without when the text does not end in a line break.
 */
export function lineTokens(text: string): string[] {
  const tokens: string[] = [];
  let start = 0;
  for (;;) {
    const end = text.indexOf('\n', start);
    if (end === -1) break;
    tokens.push(text.slice(start, end + 1));
    start = end + 1;
  }
  if (start < text.length) tokens.push(text.slice(start));
  return tokens;
}

/**
 * The lines of both texts numbered by content: two lines are equal exactly when their
 * numbers are.
 */
export function numberLines(oldLines: readonly string[], newLines: readonly string[]): { oldIds: Int32Array; newIds: Int32Array } {
  const ids = new Map<string, number>();
  const number = (lines: readonly string[]) => {
    const out = new Int32Array(lines.length);
    for (let i = 0; i < lines.length; i++) {
      const line = lines[i];
      let id = ids.get(line);
      if (id === undefined) {
        id = ids.size;
        ids.set(line, id);
      }
      out[i] = id;
    }
    return out;
  };
  const oldIds = number(oldLines);
  return { oldIds, newIds: number(newLines) };
}

/**
 * The components of the edit path, as jsdiff keeps them: each one a run of one kind that
 * points at the one before it. Paths share their beginnings, so a component is never
 * changed once made; a longer run is a new component.
 */
class Components {
  count = new Int32Array(1024);
  kind = new Uint8Array(1024);
  previous = new Int32Array(1024);
  size = 0;

  add(count: number, kind: number, previous: number): number {
    if (this.size === this.count.length) {
      const grow = <T extends Int32Array | Uint8Array>(from: T, to: T): T => {
        to.set(from);
        return to;
      };
      const length = this.size * 2;
      this.count = grow(this.count, new Int32Array(length));
      this.kind = grow(this.kind, new Uint8Array(length));
      this.previous = grow(this.previous, new Int32Array(length));
    }
    this.count[this.size] = count;
    this.kind[this.size] = kind;
    this.previous[this.size] = previous;
    return this.size++;
  }

  /** The path `last` extended by one line of `kind` (jsdiff's addToPath). */
  extend(last: number, kind: number): number {
    if (last >= 0 && this.kind[last] === kind) return this.add(this.count[last] + 1, kind, this.previous[last]);
    return this.add(1, kind, last);
  }

  /** The runs from the first to `last`. */
  list(last: number): LineDiff {
    let length = 0;
    for (let c = last; c >= 0; c = this.previous[c]) length++;
    const kinds = new Uint8Array(length);
    const counts = new Int32Array(length);
    for (let c = last, i = length - 1; c >= 0; c = this.previous[c], i--) {
      kinds[i] = this.kind[c];
      counts[i] = this.count[c];
    }
    return { kinds, counts };
  }
}

/** The Myers diff of two sequences of line numbers, exactly as jsdiff computes it. */
export function diffNumbers(oldIds: Int32Array, newIds: Int32Array): LineDiff {
  const oldLen = oldIds.length;
  const newLen = newIds.length;
  const components = new Components();
  // A diagonal is oldPos - newPos. Paths live on diagonals -newLen to oldLen; the search
  // looks one further on each side, and reads the neighbours of those. `base` maps a
  // diagonal to an index.
  const lowest = -newLen - 1;
  const highest = oldLen + 1;
  const base = newLen + 2;
  const size = oldLen + newLen + 5;
  // The best path on each diagonal: how far it got in the old lines, and its last component.
  const bestOld = new Int32Array(size);
  const bestLast = new Int32Array(size);
  const alive = new Uint8Array(size);

  // Follows the diagonal while the lines agree; returns the new oldPos and sets `tail`.
  let tail = -1;
  const slide = (oldPos: number, diagonal: number, last: number): number => {
    let newPos = oldPos - diagonal;
    const start = oldPos;
    while (newPos + 1 < newLen && oldPos + 1 < oldLen && oldIds[oldPos + 1] === newIds[newPos + 1]) {
      newPos++;
      oldPos++;
    }
    tail = oldPos > start ? components.add(oldPos - start, SAME, last) : last;
    return oldPos;
  };

  let oldPos = slide(-1, 0, -1);
  if (oldPos + 1 >= oldLen && oldPos + 1 >= newLen) return components.list(tail);
  bestOld[base] = oldPos;
  bestLast[base] = tail;
  alive[base] = 1;

  let minDiagonal = -Infinity;
  let maxDiagonal = Infinity;
  for (let editLength = 1; ; editLength++) {
    // Diagonals outside lowest..highest hold no path and can start none: skipping them
    // changes nothing.
    const last = Math.min(maxDiagonal, editLength, highest);
    let first = Math.max(minDiagonal, -editLength);
    if (first < lowest) first += Math.ceil((lowest - first) / 2) * 2;
    for (let diagonal = first; diagonal <= last; diagonal += 2) {
      const d = diagonal + base;
      const hasRemove = alive[d - 1] === 1;
      const hasAdd = alive[d + 1] === 1;
      // The path one diagonal down is taken over here (or given up); nobody else reads it.
      if (hasRemove) alive[d - 1] = 0;
      const addOld = bestOld[d + 1];
      const removeOld = bestOld[d - 1];
      const canAdd = hasAdd && addOld - diagonal >= 0 && addOld - diagonal < newLen;
      const canRemove = hasRemove && removeOld + 1 < oldLen;
      if (!canAdd && !canRemove) {
        alive[d] = 0;
        continue;
      }
      let path: number;
      if (!canRemove || (canAdd && removeOld < addOld)) {
        oldPos = addOld;
        path = components.extend(bestLast[d + 1], ADDED);
      } else {
        oldPos = removeOld + 1;
        path = components.extend(bestLast[d - 1], REMOVED);
      }
      oldPos = slide(oldPos, diagonal, path);
      const newPos = oldPos - diagonal;
      if (oldPos + 1 >= oldLen && newPos + 1 >= newLen) return components.list(tail);
      bestOld[d] = oldPos;
      bestLast[d] = tail;
      alive[d] = 1;
      if (oldPos + 1 >= oldLen) maxDiagonal = Math.min(maxDiagonal, diagonal - 1);
      if (newPos + 1 >= newLen) minDiagonal = Math.max(minDiagonal, diagonal + 1);
    }
  }
}
