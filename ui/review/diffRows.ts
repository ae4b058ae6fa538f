// The rows of the side-by-side diff: a line diff of the old and new text (Myers, as
// jsdiff's line diff computes it with default options: lines compared with their line
// ends, "\n" and "\r\n" both ending a line), paired into aligned rows, and the rows where
// each run of changes starts (the change anchors).
import { diffArrays } from 'diff';

export type RowKind = 'same' | 'change' | 'delete' | 'add';

export interface DiffRow {
  kind: RowKind;
  /** 1-based line number on the old side; absent when that side has no line in this row. */
  oldNumber?: number;
  oldText?: string;
  newNumber?: number;
  newText?: string;
}

/** One part of the line diff: a run of lines that are unchanged, removed or added. */
export interface DiffPart {
  kind: 'same' | 'removed' | 'added';
  lines: string[];
}

/**
 * The text's lines as jsdiff's line diff tokenises it: each line with its line end
 * ("\n" or "\r\n"), the last one without when the text does not end in a line break.
 */
export function lineTokens(text: string): string[] {
  const pieces = text.split(/(\n|\r\n)/);
  if (!pieces[pieces.length - 1]) pieces.pop();
  const tokens: string[] = [];
  for (let i = 0; i < pieces.length; i++) {
    if (i % 2) tokens[tokens.length - 1] += pieces[i];
    else tokens.push(pieces[i]);
  }
  return tokens.filter((t) => t !== '');
}

/**
 * The line diff of two texts. The lines are numbered by content and the numbers diffed
 * with jsdiff's array diff: the same Myers search, with the same tie-breaking, as its line
 * diff over the lines themselves (two lines are equal exactly when their numbers are), but
 * without comparing long strings at every step of the search.
 */
export function diffParts(oldText: string, newText: string): DiffPart[] {
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) {
      id = ids.size + 1;
      ids.set(line, id);
    }
    return id;
  };
  const oldLines = lineTokens(oldText);
  const newLines = lineTokens(newText);
  const changes = diffArrays(oldLines.map(idOf), newLines.map(idOf));
  const parts: DiffPart[] = [];
  let oldPos = 0;
  let newPos = 0;
  for (const change of changes) {
    const count = change.count ?? change.value.length;
    if (change.removed) {
      parts.push({ kind: 'removed', lines: oldLines.slice(oldPos, oldPos + count) });
      oldPos += count;
    } else if (change.added) {
      parts.push({ kind: 'added', lines: newLines.slice(newPos, newPos + count) });
      newPos += count;
    } else {
      parts.push({ kind: 'same', lines: newLines.slice(newPos, newPos + count) });
      oldPos += count;
      newPos += count;
    }
  }
  return parts;
}

/** A line as the viewer shows it: without its line break ("\r" of "\r\n" stays). */
function lineText(token: string): string {
  return token.endsWith('\n') ? token.slice(0, -1) : token;
}

/** Pairs the parts of a line diff into aligned rows. */
export function rowsFromParts(parts: readonly DiffPart[]): DiffRow[] {
  const rows: DiffRow[] = [];
  let oldNumber = 1;
  let newNumber = 1;
  for (let p = 0; p < parts.length; p++) {
    const part = parts[p];
    if (part.kind === 'same') {
      for (const line of part.lines) {
        const text = lineText(line);
        rows.push({ kind: 'same', oldNumber: oldNumber++, oldText: text, newNumber: newNumber++, newText: text });
      }
    } else if (part.kind === 'removed' && parts[p + 1]?.kind === 'added') {
      const added = parts[++p];
      const count = Math.max(part.lines.length, added.lines.length);
      for (let k = 0; k < count; k++) {
        const hasOld = k < part.lines.length;
        const hasNew = k < added.lines.length;
        const row: DiffRow = { kind: hasOld && hasNew ? 'change' : hasOld ? 'delete' : 'add' };
        if (hasOld) {
          row.oldNumber = oldNumber + k;
          row.oldText = lineText(part.lines[k]);
        }
        if (hasNew) {
          row.newNumber = newNumber + k;
          row.newText = lineText(added.lines[k]);
        }
        rows.push(row);
      }
      oldNumber += part.lines.length;
      newNumber += added.lines.length;
    } else if (part.kind === 'removed') {
      for (const line of part.lines) rows.push({ kind: 'delete', oldNumber: oldNumber++, oldText: lineText(line) });
    } else {
      for (const line of part.lines) rows.push({ kind: 'add', newNumber: newNumber++, newText: lineText(line) });
    }
  }
  return rows;
}

/** The aligned rows of the side-by-side diff of two texts. */
export function diffRows(oldText: string, newText: string): DiffRow[] {
  return rowsFromParts(diffParts(oldText, newText));
}

/** Index of every row that starts a run of changes (not same, after a same row or first). */
export function changeAnchors(rows: readonly DiffRow[]): number[] {
  const anchors: number[] = [];
  for (let i = 0; i < rows.length; i++) {
    if (rows[i].kind !== 'same' && (i === 0 || rows[i - 1].kind === 'same')) anchors.push(i);
  }
  return anchors;
}
