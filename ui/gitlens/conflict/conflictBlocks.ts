// Conflict blocks as Git writes them into a conflicted file, found in the text of the
// conflict editor's result pane:
//
//   <<<<<<< ours-label
//   ours lines
//   ||||||| base-label      (only in the diff3 and zdiff3 styles)
//   base lines
//   =======
//   theirs lines
//   >>>>>>> theirs-label
//
// A marker is a line of exactly seven marker characters, alone or followed by a space or
// tab and a label: a longer run (a Markdown heading's "========" underline inside one side)
// is text. When a block holds several separators, the last one before the end marker
// counts. A start marker that is not followed by a separator and an end marker before the
// next start marker is text, not a block. Lines are compared without their line ends, so
// a file with CRLF line ends parses like one with LF.

export interface ConflictBlock {
  /** Line indexes (0-based) of the start marker, the base marker (diff3), the separator and the end marker. */
  start: number;
  base: number | null;
  separator: number;
  end: number;
  /** The lines of each side, without line ends; `baseLines` is null without a base section. */
  ours: string[];
  baseLines: string[] | null;
  theirs: string[];
}

export type Side = 'ours' | 'theirs';
export type Choice = Side | 'both';

type Marker = '<' | '|' | '=' | '>';

/** The marker a line is, or null. */
export function markerOf(line: string): Marker | null {
  const c = line[0];
  if (c !== '<' && c !== '|' && c !== '=' && c !== '>') return null;
  for (let i = 1; i < 7; i++) if (line[i] !== c) return null;
  const next = line[7];
  if (next === undefined || next === ' ' || next === '\t' || next === '\r') return c;
  return null;
}

/** The lines of a text without their line ends ("\n" or "\r\n"); a final line end starts no line. */
export function textLines(text: string): string[] {
  if (text === '') return [];
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines.map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l));
}

/** Every conflict block of the lines, in order. */
export function parseBlocks(lines: readonly string[]): ConflictBlock[] {
  const blocks: ConflictBlock[] = [];
  let i = 0;
  while (i < lines.length) {
    if (markerOf(lines[i]) !== '<') {
      i++;
      continue;
    }
    const start = i;
    let base: number | null = null;
    let separator: number | null = null;
    let end: number | null = null;
    let restart: number | null = null;
    for (let j = start + 1; j < lines.length; j++) {
      const m = markerOf(lines[j]);
      if (m === '<') {
        restart = j;
        break;
      }
      if (m === '|' && base === null && separator === null) base = j;
      else if (m === '=') separator = j;
      else if (m === '>' && separator !== null) {
        end = j;
        break;
      }
    }
    if (end === null || separator === null) {
      // Not a block: go on from the next start marker (or past the end).
      i = restart ?? lines.length;
      continue;
    }
    blocks.push({
      start,
      base,
      separator,
      end,
      ours: lines.slice(start + 1, base ?? separator),
      baseLines: base === null ? null : lines.slice(base + 1, separator),
      theirs: lines.slice(separator + 1, end),
    });
    i = end + 1;
  }
  return blocks;
}

/** The blocks of a text. */
export function parseConflictText(text: string): ConflictBlock[] {
  return parseBlocks(textLines(text));
}

/**
 * The lines that replace a block: one side's, or ours followed directly by theirs. The
 * base section of a diff3 block is never part of it; an empty side adds no line.
 */
export function replacementLines(block: ConflictBlock, choice: Choice): string[] {
  if (choice === 'ours') return block.ours;
  if (choice === 'theirs') return block.theirs;
  return [...block.ours, ...block.theirs];
}

/** An edit of the result in the code editor's terms (1-based lines and columns). */
export interface LineEdit {
  startLineNumber: number;
  startColumn: number;
  endLineNumber: number;
  endColumn: number;
  text: string;
}

/**
 * The edit that replaces the block (start marker through end marker) with `lines`. With
 * no lines the block's lines go with their line ends, leaving no empty line behind.
 * `lineCount` and `lineLength` describe the text as the editor holds it.
 */
export function blockEdit(
  block: Pick<ConflictBlock, 'start' | 'end'>,
  lines: readonly string[],
  lineCount: number,
  lineLength: (lineNumber: number) => number,
): LineEdit {
  const first = block.start + 1;
  const last = block.end + 1;
  if (lines.length > 0) {
    return { startLineNumber: first, startColumn: 1, endLineNumber: last, endColumn: lineLength(last) + 1, text: lines.join('\n') };
  }
  if (last < lineCount) return { startLineNumber: first, startColumn: 1, endLineNumber: last + 1, endColumn: 1, text: '' };
  if (first > 1) {
    return { startLineNumber: first - 1, startColumn: lineLength(first - 1) + 1, endLineNumber: last, endColumn: lineLength(last) + 1, text: '' };
  }
  return { startLineNumber: first, startColumn: 1, endLineNumber: last, endColumn: lineLength(last) + 1, text: '' };
}

const blank = (s: string | undefined) => s === undefined || s.trim() === '';

/** Index of the first run of `needle` as consecutive whole lines of `hay`, or -1. */
function findLines(hay: readonly string[], needle: readonly string[]): number {
  outer: for (let i = 0; i + needle.length <= hay.length; i++) {
    for (let k = 0; k < needle.length; k++) if (hay[i + k] !== needle[k]) continue outer;
    return i;
  }
  return -1;
}

/**
 * Where a block's side starts in that side's pane (1-based line), or null when it cannot be
 * placed: at the first occurrence of the side's lines when they are not blank; else (blank,
 * or not found) just after the first occurrence of the line before the block; else at the
 * first occurrence of the line after it. Lines are compared whole, without line ends.
 */
export function locateInSide(
  sideLines: readonly string[],
  blockLines: readonly string[],
  lineBefore: string | undefined,
  lineAfter: string | undefined,
): number | null {
  if (!blank(blockLines.join('\n'))) {
    const at = findLines(sideLines, blockLines);
    if (at >= 0) return at + 1;
  }
  if (!blank(lineBefore)) {
    const at = sideLines.indexOf(lineBefore!);
    if (at >= 0) return Math.min(at + 2, Math.max(sideLines.length, 1));
  }
  if (!blank(lineAfter)) {
    const at = sideLines.indexOf(lineAfter!);
    if (at >= 0) return at + 1;
  }
  return null;
}

/** A block's place in one side pane: its first line and how many lines it covers. */
export interface SidePlace {
  line: number;
  count: number;
}

/** The place of every block in the side pane (null where it cannot be placed). */
export function placeBlocks(resultLines: readonly string[], blocks: readonly ConflictBlock[], side: Side, sideLines: readonly string[]): (SidePlace | null)[] {
  return blocks.map((b) => {
    const own = b[side];
    const line = locateInSide(sideLines, own, resultLines[b.start - 1], resultLines[b.end + 1]);
    return line === null ? null : { line, count: Math.max(own.length, 1) };
  });
}
