import { diffLines } from 'diff';
import { describe, expect, it } from 'vitest';
import { changeAnchors, diffRows, diffTable, lineTokens, type DiffRow } from './diffRows';
import { ADDED, diffNumbers, numberLines, REMOVED } from './lineDiff';

// A row as a short text: kind, then old "number:text" and new "number:text" ("-" for none).
function show(row: DiffRow): string {
  const side = (n?: number, t?: string) => (n === undefined ? '-' : `${n}:${t}`);
  return `${row.kind} ${side(row.oldNumber, row.oldText)} ${side(row.newNumber, row.newText)}`;
}

describe('diff rows', () => {
  const cases: { name: string; old: string; new: string; rows: string[] }[] = [
    {
      name: 'a one-line change pairs the removed and added line in one change row',
      old: 'a\nb\nc\n',
      new: 'a\nB\nc\n',
      rows: ['same 1:a 1:a', 'change 2:b 2:B', 'same 3:c 3:c'],
    },
    {
      name: 'replacing 3 lines by 5 gives 3 change rows and 2 add rows, the old side empty in those',
      old: 'top\n1\n2\n3\nend\n',
      new: 'top\nv\nw\nx\ny\nz\nend\n',
      rows: ['same 1:top 1:top', 'change 2:1 2:v', 'change 3:2 3:w', 'change 4:3 4:x', 'add - 5:y', 'add - 6:z', 'same 5:end 7:end'],
    },
    {
      name: 'adding a final line break changes the last line',
      old: 'one\ntwo',
      new: 'one\ntwo\n',
      rows: ['same 1:one 1:one', 'change 2:two 2:two'],
    },
    {
      name: 'a removed blank line replaced by text is one change row',
      old: 'x\n\ny\n',
      new: 'x\ntext\ny\n',
      rows: ['same 1:x 1:x', 'change 2: 2:text', 'same 3:y 3:y'],
    },
    {
      name: 'lines removed alone are delete rows with the new numbers running on',
      old: 'a\nb\nc\nd\n',
      new: 'a\nd\n',
      rows: ['same 1:a 1:a', 'delete 2:b -', 'delete 3:c -', 'same 4:d 2:d'],
    },
    {
      name: 'a new file is all add rows',
      old: '',
      new: 'x\ny',
      rows: ['add - 1:x', 'add - 2:y'],
    },
    {
      name: '"\\r\\n" ends a line like "\\n" and its "\\r" stays in the text',
      old: 'a\r\nb\r\n',
      new: 'a\r\nc\r\n',
      rows: ['same 1:a\r 1:a\r', 'change 2:b\r 2:c\r'],
    },
  ];
  it.each(cases)('$name', ({ old, new: next, rows }) => {
    expect(diffRows(old, next).map(show)).toEqual(rows);
  });

  it('splits a text into lines with their line ends, dropping a final empty piece', () => {
    expect(lineTokens('a\nb\r\nc')).toEqual(['a\n', 'b\r\n', 'c']);
    expect(lineTokens('a\n\n')).toEqual(['a\n', '\n']);
    expect(lineTokens('')).toEqual([]);
  });

  it('marks the first row of every run of changes as an anchor', () => {
    const [old, next] = ['a\nb\nc\nd\ne\n', 'A\nb\nC\nD\ne\nf\n'];
    expect(diffRows(old, next).map((r) => r.kind)).toEqual(['change', 'same', 'change', 'change', 'same', 'add']);
    expect(changeAnchors(diffTable(old, next))).toEqual([0, 2, 5]);
  });
});

/** The line diff as "kind count" texts, from the numbered-lines search. */
function ours(old: string, next: string): string[] {
  const { oldIds, newIds } = numberLines(lineTokens(old), lineTokens(next));
  const { kinds, counts } = diffNumbers(oldIds, newIds);
  return Array.from(kinds, (k, i) => `${k === ADDED ? 'added' : k === REMOVED ? 'removed' : 'same'} ${counts[i]}`);
}

/** The same from jsdiff's line diff with default options. */
function theirs(old: string, next: string): string[] {
  return diffLines(old, next).map((c) => `${c.added ? 'added' : c.removed ? 'removed' : 'same'} ${c.count}`);
}

/** A small random generator with a seed, so that a failing case can be run again. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/**
 * A random text over a few distinct lines (so that many lines are equal and the search
 * meets many ties), with "\n" or "\r\n" line ends, empty lines, and sometimes no final
 * line break.
 */
function randomText(next: () => number, lines: number, words: readonly string[]): string {
  let text = '';
  for (let i = 0; i < lines; i++) {
    text += words[Math.floor(next() * words.length)];
    if (i < lines - 1 || next() < 0.7) text += next() < 0.2 ? '\r\n' : '\n';
  }
  return text;
}

/** An edited copy of a text: lines removed, inserted, replaced and moved. */
function edit(next: () => number, text: string, words: readonly string[]): string {
  const lines = lineTokens(text);
  const edits = Math.floor(next() * 8);
  for (let e = 0; e < edits; e++) {
    const at = Math.floor(next() * (lines.length + 1));
    const what = next();
    if (what < 0.3) lines.splice(at, 1 + Math.floor(next() * 3));
    else if (what < 0.6) lines.splice(at, 0, `${words[Math.floor(next() * words.length)]}\n`);
    else if (what < 0.8) lines.splice(at, 1, `${words[Math.floor(next() * words.length)]}\r\n`);
    else lines.push(...lines.splice(at, 2));
  }
  return lines.join('');
}

describe('line diff', () => {
  const cases: { name: string; old: string; new: string }[] = [
    { name: 'both empty', old: '', new: '' },
    { name: 'everything added', old: '', new: 'a\nb\n' },
    { name: 'everything removed', old: 'a\nb', new: '' },
    { name: 'equal texts', old: 'a\nb\n', new: 'a\nb\n' },
    { name: 'a repeated line added at the end', old: 'a\n', new: 'a\na\n' },
    { name: 'a repeated line added at the start', old: 'a\nb\n', new: 'b\na\nb\n' },
    { name: 'nothing in common', old: 'a\nb\nc\n', new: 'x\ny\n' },
    { name: 'lines swapped', old: 'a\nb\nc\nd\n', new: 'b\na\nd\nc\n' },
    { name: 'only the final line break differs', old: 'a\nb', new: 'a\nb\n' },
    { name: 'a lone carriage return stays inside its line', old: 'a\rb\nc\n', new: 'a\nb\nc\n' },
    { name: 'empty lines', old: '\n\n\na\n', new: '\na\n\n' },
  ];
  it.each(cases)('gives what jsdiff gives: $name', ({ old, new: next }) => {
    expect(ours(old, next)).toEqual(theirs(old, next));
  });

  it('gives what jsdiff gives on 600 random pairs of texts', () => {
    const words = ['', 'a', 'b', 'c', 'd', 'const x = 1;', '}'];
    for (let seed = 1; seed <= 600; seed++) {
      const next = random(seed);
      const old = randomText(next, Math.floor(next() * 40), words);
      const changed = next() < 0.5 ? edit(next, old, words) : randomText(next, Math.floor(next() * 40), words);
      expect({ seed, diff: ours(old, changed) }).toEqual({ seed, diff: theirs(old, changed) });
    }
  });

  it('gives what jsdiff gives on a long file with scattered changes', () => {
    const next = random(7);
    const old = Array.from({ length: 3000 }, (_, i) => `line ${i % 500}\n`).join('');
    const changed = edit(next, edit(next, edit(next, old, ['x', 'y']), ['x', 'y']), ['x', 'y']);
    expect(ours(old, changed)).toEqual(theirs(old, changed));
  });
});
