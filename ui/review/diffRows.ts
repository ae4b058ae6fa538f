// The rows of the side-by-side diff: the line diff of the old and new text (`lineDiff`)
// paired into aligned rows, and the rows where each run of changes starts (the change
// anchors).
//
// The rows are kept as a table of typed arrays (kind and line index per side) over the
// two texts' lines; a row's texts are cut only when it is drawn, so a 20,000-line file
// costs a few arrays instead of 20,000 objects.
import { ADDED, diffNumbers, lineTokens, numberLines, REMOVED, SAME } from './lineDiff';

export { lineTokens } from './lineDiff';

export type RowKind = 'same' | 'change' | 'delete' | 'add';

/** The row kinds by their code in `DiffTable.kinds`. */
export const ROW_KINDS: readonly RowKind[] = ['same', 'change', 'delete', 'add'];
const SAME_ROW = 0;
const CHANGE_ROW = 1;
const DELETE_ROW = 2;
const ADD_ROW = 3;

export interface DiffRow {
  kind: RowKind;
  /** 1-based line number on the old side; absent when that side has no line in this row. */
  oldNumber?: number;
  oldText?: string;
  newNumber?: number;
  newText?: string;
}

/** All rows of a diff. */
export interface DiffTable {
  length: number;
  /** Each row's kind, as an index into `ROW_KINDS`. */
  kinds: Uint8Array;
  /** Each row's 0-based line on the old side, or -1 when that side is empty. */
  oldLine: Int32Array;
  /** Each row's 0-based line on the new side, or -1. */
  newLine: Int32Array;
  /** The lines of both texts with their line ends. */
  oldLines: readonly string[];
  newLines: readonly string[];
}

/** A line as the viewer shows it: without its line break ("\r" of "\r\n" stays). */
function lineText(token: string): string {
  return token.endsWith('\n') ? token.slice(0, -1) : token;
}

/**
 * Pairs the runs of a line diff into aligned rows, walking the runs with an old and a new
 * line number: unchanged lines are same rows; a removed run followed at once by an added
 * one is paired line by line (change rows while both sides have a line, then delete or add
 * rows); a removed or added run alone gives delete or add rows.
 */
export function diffTable(oldText: string, newText: string): DiffTable {
  const oldLines = lineTokens(oldText);
  const newLines = lineTokens(newText);
  const { oldIds, newIds } = numberLines(oldLines, newLines);
  const { kinds: parts, counts } = diffNumbers(oldIds, newIds);

  // At most one row per line of either side.
  const capacity = oldLines.length + newLines.length;
  const kinds = new Uint8Array(capacity);
  const oldLine = new Int32Array(capacity);
  const newLine = new Int32Array(capacity);
  let length = 0;
  let oldPos = 0;
  let newPos = 0;
  const push = (kind: number, o: number, n: number) => {
    kinds[length] = kind;
    oldLine[length] = o;
    newLine[length] = n;
    length++;
  };
  for (let p = 0; p < parts.length; p++) {
    const count = counts[p];
    if (parts[p] === SAME) {
      for (let k = 0; k < count; k++) push(SAME_ROW, oldPos++, newPos++);
    } else if (parts[p] === REMOVED && parts[p + 1] === ADDED) {
      const added = counts[++p];
      const rows = Math.max(count, added);
      for (let k = 0; k < rows; k++) {
        const hasOld = k < count;
        const hasNew = k < added;
        push(hasOld && hasNew ? CHANGE_ROW : hasOld ? DELETE_ROW : ADD_ROW, hasOld ? oldPos + k : -1, hasNew ? newPos + k : -1);
      }
      oldPos += count;
      newPos += added;
    } else if (parts[p] === REMOVED) {
      for (let k = 0; k < count; k++) push(DELETE_ROW, oldPos++, -1);
    } else {
      for (let k = 0; k < count; k++) push(ADD_ROW, -1, newPos++);
    }
  }
  return {
    length,
    kinds: kinds.subarray(0, length),
    oldLine: oldLine.subarray(0, length),
    newLine: newLine.subarray(0, length),
    oldLines,
    newLines,
  };
}

/** Row `i` of the table with its line numbers and texts. */
export function rowAt(table: DiffTable, i: number): DiffRow {
  const row: DiffRow = { kind: ROW_KINDS[table.kinds[i]] };
  const o = table.oldLine[i];
  const n = table.newLine[i];
  if (o >= 0) {
    row.oldNumber = o + 1;
    row.oldText = lineText(table.oldLines[o]);
  }
  if (n >= 0) {
    row.newNumber = n + 1;
    row.newText = lineText(table.newLines[n]);
  }
  return row;
}

/** The aligned rows of the side-by-side diff of two texts. */
export function diffRows(oldText: string, newText: string): DiffRow[] {
  const table = diffTable(oldText, newText);
  return Array.from({ length: table.length }, (_, i) => rowAt(table, i));
}

/** Index of every row that starts a run of changes (not same, after a same row or first). */
export function changeAnchors(table: Pick<DiffTable, 'kinds'>): number[] {
  const { kinds } = table;
  const anchors: number[] = [];
  for (let i = 0; i < kinds.length; i++) {
    if (kinds[i] !== SAME_ROW && (i === 0 || kinds[i - 1] === SAME_ROW)) anchors.push(i);
  }
  return anchors;
}

/** The length of the longest line of a side as shown (without its line end). */
export function longestLine(lines: readonly string[]): number {
  let longest = 0;
  for (const line of lines) {
    const length = line.endsWith('\n') ? line.length - 1 : line.length;
    if (length > longest) longest = length;
  }
  return longest;
}
