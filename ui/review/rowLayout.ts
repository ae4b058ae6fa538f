// Where each row of the side-by-side diff lies in its column. Without wrapping every row
// is one line high. With wrapping a row is as many lines high as the longer of its two
// sides takes at the columns' width, so both columns stay aligned row for row; the rows'
// tops are kept as running sums, so finding the rows in view stays a binary search
// however long the file.
//
// How many lines a text takes is worked out from its characters rather than measured:
// the viewer draws only the rows in view, and a row's height must be known before it is
// drawn. The text is monospace and breaks at any character (`line-break: anywhere`), so a
// line of plain ASCII holds exactly as many characters as fit. A character the font may
// draw wider (outside Latin, Greek and Cyrillic, or a tab expanded to spaces) is counted
// at least as wide as it is drawn, so a row is never lower than its text; at worst it
// keeps a blank line.

import type { DiffTable } from './diffRows';

/** Tab stops of the viewer's text, in characters. */
export const TAB_SIZE = 8;

export interface RowLayout {
  readonly count: number;
  /** The whole height of the rows, in px. */
  readonly total: number;
  /** The top of row `i` (0 to count; `top(count)` is `total`). */
  top(i: number): number;
  height(i: number): number;
  /** The row at offset `y`, clamped to the rows (0 without rows). */
  rowAt(y: number): number;
}

/** Rows of one line each. */
export function uniformLayout(count: number, rowHeight: number): RowLayout {
  return {
    count,
    total: count * rowHeight,
    top: (i) => i * rowHeight,
    height: () => rowHeight,
    rowAt: (y) => Math.max(0, Math.min(count - 1, Math.floor(y / rowHeight))),
  };
}

/** Character columns a code point is given: wide where the font's fallback may draw it so. */
export function charColumns(codePoint: number): number {
  if (codePoint < 0x20 && codePoint !== 0x0d) return 2; // control characters, drawn as boxes
  if (codePoint < 0x530) return 1; // Latin, IPA, Greek, Cyrillic: in the viewer's font
  if (codePoint > 0xffff) return 3; // emoji and other astral characters
  return 2;
}

/** A line with its tabs expanded to spaces up to the next tab stop, as the wrapped viewer draws it. */
export function expandTabs(text: string): string {
  if (!text.includes('\t')) return text;
  let out = '';
  let column = 0;
  for (const ch of text) {
    if (ch === '\t') {
      const spaces = TAB_SIZE - (column % TAB_SIZE);
      out += ' '.repeat(spaces);
      column += spaces;
    } else {
      out += ch;
      column += 1;
    }
  }
  return out;
}

/** Whether a line is printable ASCII (a carriage return drawn as a space too): then it takes length / columns lines. */
function isPlain(line: string): boolean {
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c > 0x7e || (c < 0x20 && c !== 0x0d)) return false;
  }
  return true;
}

/**
 * Lines a text takes when broken at any character into lines of `columns` characters
 * (at least one line, also for an empty text).
 */
export function wrappedLines(text: string, columns: number): number {
  const width = Math.max(1, columns);
  if (isPlain(text)) return Math.max(1, Math.ceil(text.length / width));
  let lines = 1;
  let used = 0;
  for (const ch of expandTabs(text)) {
    const w = Math.min(width, charColumns(ch.codePointAt(0)!));
    if (used + w > width) {
      lines++;
      used = 0;
    }
    used += w;
  }
  return lines;
}

/** A line of a side as the viewer shows it: without its line break. */
function shown(line: string): string {
  return line.endsWith('\n') ? line.slice(0, -1) : line;
}

/**
 * The length of each line of plain ASCII as shown (without its line break), or -1 for a
 * line whose wrapping has to be worked out character by character. Kept per text, so that
 * another width only divides.
 */
const plainLengths = new WeakMap<readonly string[], Int32Array>();

function plainLengthsOf(lines: readonly string[]): Int32Array {
  let lengths = plainLengths.get(lines);
  if (!lengths) {
    lengths = new Int32Array(lines.length);
    for (let i = 0; i < lines.length; i++) {
      const text = shown(lines[i]);
      lengths[i] = isPlain(text) ? text.length : -1;
    }
    plainLengths.set(lines, lengths);
  }
  return lengths;
}

/**
 * Rows as high as their longer side takes when wrapped at `columns` characters (each side
 * its own width: the old side's lines at `columns.old`, the new side's at `columns.new`).
 */
export function wrappedLayout(table: DiffTable, columns: { old: number; new: number }, rowHeight: number): RowLayout {
  const count = table.length;
  // Running sums of the rows' line counts: row i starts after `starts[i]` lines.
  const starts = new Float64Array(count + 1);
  const oldLengths = plainLengthsOf(table.oldLines);
  const newLengths = plainLengthsOf(table.newLines);
  const linesOf = (lines: readonly string[], lengths: Int32Array, index: number, width: number) => {
    if (index < 0) return 1;
    const length = lengths[index];
    return length >= 0 ? Math.max(1, Math.ceil(length / Math.max(1, width))) : wrappedLines(shown(lines[index]), width);
  };
  for (let i = 0; i < count; i++) {
    const rowLines = Math.max(
      linesOf(table.oldLines, oldLengths, table.oldLine[i], columns.old),
      linesOf(table.newLines, newLengths, table.newLine[i], columns.new),
    );
    starts[i + 1] = starts[i] + rowLines;
  }
  const rowAt = (y: number): number => {
    if (count === 0) return 0;
    const line = y / rowHeight;
    // The last row whose start is at or above the line.
    let lo = 0;
    let hi = count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= line) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  return {
    count,
    total: starts[count] * rowHeight,
    top: (i) => starts[Math.max(0, Math.min(count, i))] * rowHeight,
    height: (i) => (starts[i + 1] - starts[i]) * rowHeight,
    rowAt,
  };
}
