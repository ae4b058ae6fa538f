import { describe, expect, it } from 'vitest';
import { blockEdit, parseConflictText, placeBlocks, replacementLines, textLines, type Choice } from './conflictBlocks';
import { dominantLineEnd, restoreLineEnds } from './lineEnds';

const text = (...lines: string[]) => lines.map((l) => `${l}\n`).join('');

interface ParseCase {
  name: string;
  text: string;
  /** Each block as [start, base, separator, end, ours, base lines, theirs]. */
  blocks: [number, number | null, number, number, string[], string[] | null, string[]][];
}

const parseCases: ParseCase[] = [
  {
    name: 'plain (merge style)',
    text: text('a', '<<<<<<< HEAD', 'ours 1', 'ours 2', '=======', 'theirs', '>>>>>>> feature', 'z'),
    blocks: [[1, null, 4, 6, ['ours 1', 'ours 2'], null, ['theirs']]],
  },
  {
    name: 'diff3: the base section is neither side',
    text: text('<<<<<<< HEAD', 'ours', '||||||| merged common ancestors', 'base', '=======', 'theirs', '>>>>>>> feature'),
    blocks: [[0, 2, 4, 6, ['ours'], ['base'], ['theirs']]],
  },
  {
    name: 'zdiff3: common lines outside, an empty base section',
    text: text('same', '<<<<<<< HEAD', 'x = 1', '||||||| 1a2b3c4', '=======', 'x = 2', '>>>>>>> feature', 'same too'),
    blocks: [[1, 3, 4, 6, ['x = 1'], [], ['x = 2']]],
  },
  {
    name: 'CRLF line ends',
    text: 'a\r\n<<<<<<< HEAD\r\nours\r\n=======\r\ntheirs\r\n>>>>>>> feature\r\nz\r\n',
    blocks: [[1, null, 3, 5, ['ours'], null, ['theirs']]],
  },
  {
    name: 'empty ours side',
    text: text('<<<<<<< HEAD', '=======', 'added', '>>>>>>> feature'),
    blocks: [[0, null, 1, 3, [], null, ['added']]],
  },
  {
    name: 'empty theirs side, no final line end',
    text: '<<<<<<< HEAD\nkept\n=======\n>>>>>>> feature',
    blocks: [[0, null, 2, 3, ['kept'], null, []]],
  },
  {
    name: 'several separators: the last one counts',
    text: text('<<<<<<< HEAD', 'one', '=======', 'two', '=======', 'three', '>>>>>>> feature'),
    blocks: [[0, null, 4, 6, ['one', '=======', 'two'], null, ['three']]],
  },
  {
    name: 'an unterminated start marker is no block',
    text: text('<<<<<<< HEAD', 'ours', '=======', 'theirs'),
    blocks: [],
  },
  {
    name: 'an unterminated start marker before a real block',
    text: text('<<<<<<< stray', 'text', '<<<<<<< HEAD', 'ours', '=======', 'theirs', '>>>>>>> feature'),
    blocks: [[2, null, 4, 6, ['ours'], null, ['theirs']]],
  },
  {
    name: 'an end marker before any separator does not end the block',
    text: text('<<<<<<< HEAD', '>>>>>>> early', '=======', 'theirs', '>>>>>>> feature'),
    blocks: [[0, null, 2, 4, ['>>>>>>> early'], null, ['theirs']]],
  },
  {
    name: 'longer runs of marker characters are text (a Markdown underline)',
    text: text('<<<<<<< HEAD', 'Title', '========', '=======', 'Other', '==========', '>>>>>>> feature'),
    blocks: [[0, null, 3, 6, ['Title', '========'], null, ['Other', '==========']]],
  },
  {
    name: 'two blocks',
    text: text('<<<<<<< HEAD', 'a', '=======', 'b', '>>>>>>> f', 'mid', '<<<<<<< HEAD', 'c', '=======', 'd', '>>>>>>> f'),
    blocks: [
      [0, null, 2, 4, ['a'], null, ['b']],
      [6, null, 8, 10, ['c'], null, ['d']],
    ],
  },
  { name: 'no markers', text: text('plain', 'text'), blocks: [] },
  { name: 'empty text', text: '', blocks: [] },
];

describe('conflict blocks', () => {
  it.each(parseCases)('$name', ({ text: t, blocks }) => {
    expect(
      parseConflictText(t).map((b) => [b.start, b.base, b.separator, b.end, b.ours, b.baseLines, b.theirs]),
    ).toEqual(blocks);
  });

  const diff3 = parseConflictText(text('<<<<<<< HEAD', 'ours', '||||||| base', 'base', '=======', 'theirs', '>>>>>>> f'))[0];
  const emptyOurs = parseConflictText(text('<<<<<<< HEAD', '=======', 'theirs', '>>>>>>> f'))[0];
  const emptyTheirs = parseConflictText(text('<<<<<<< HEAD', 'ours', '=======', '>>>>>>> f'))[0];
  it.each<[string, typeof diff3, Choice, string[]]>([
    ['ours of a diff3 block, without its base', diff3, 'ours', ['ours']],
    ['theirs of a diff3 block', diff3, 'theirs', ['theirs']],
    ['both of a diff3 block: ours then theirs, no base', diff3, 'both', ['ours', 'theirs']],
    ['both with an empty ours side: no blank line', emptyOurs, 'both', ['theirs']],
    ['both with an empty theirs side: no blank line', emptyTheirs, 'both', ['ours']],
    ['an empty side taken', emptyOurs, 'ours', []],
  ])('replacement: %s', (_name, block, choice, lines) => {
    expect(replacementLines(block, choice)).toEqual(lines);
  });

  /** Applies a blockEdit to the text the way the editor would (one line end throughout). */
  const applyBlock = (t: string, choice: Choice): string => {
    const lines = textLines(t);
    const hasFinalEnd = t.endsWith('\n');
    const model = hasFinalEnd ? [...lines, ''] : lines;
    const block = parseConflictText(t)[0];
    const e = blockEdit(block, replacementLines(block, choice), model.length, (n) => model[n - 1].length);
    const offset = (line: number, col: number) => model.slice(0, line - 1).reduce((s, l) => s + l.length + 1, 0) + col - 1;
    const joined = model.join('\n');
    return joined.slice(0, offset(e.startLineNumber, e.startColumn)) + e.text + joined.slice(offset(e.endLineNumber, e.endColumn));
  };
  it.each<[string, string, Choice, string]>([
    ['a side between lines', text('a', '<<<<<<< H', 'o', '=======', 't', '>>>>>>> f', 'z'), 'theirs', text('a', 't', 'z')],
    ['an empty side between lines leaves no empty line', text('a', '<<<<<<< H', '=======', 't', '>>>>>>> f', 'z'), 'ours', text('a', 'z')],
    ['an empty side at the end', text('a', '<<<<<<< H', '=======', 't', '>>>>>>> f'), 'ours', text('a')],
    ['an empty side at the end without a final line end', 'a\n<<<<<<< H\n=======\nt\n>>>>>>> f', 'ours', 'a'],
    ['an empty side as the whole text', '<<<<<<< H\n=======\nt\n>>>>>>> f', 'ours', ''],
    ['both sides of a diff3 block', text('<<<<<<< H', 'o', '||||||| b', 'b', '=======', 't', '>>>>>>> f'), 'both', text('o', 't')],
  ])('block edit: %s', (_name, before, choice, after) => {
    expect(applyBlock(before, choice)).toBe(after);
  });

  it.each<[string, string[], string, number | null]>([
    ['by the side lines', ['a', 'ours 1', 'ours 2', 'z'], 'plain', 2],
    ['an empty side by the line before', ['a', 'z'], 'empty', 2],
    ['an empty side at the top by the line after', ['z', 'more'], 'emptyTop', 1],
    ['not found anywhere', ['q'], 'plain', null],
  ])('locating a block in a side pane: %s', (_name, side, which, line) => {
    const texts: Record<string, string> = {
      plain: text('a', '<<<<<<< H', 'ours 1', 'ours 2', '=======', 't', '>>>>>>> f', 'z'),
      empty: text('a', '<<<<<<< H', '=======', 't', '>>>>>>> f', 'z'),
      emptyTop: text('<<<<<<< H', '=======', 't', '>>>>>>> f', 'z'),
    };
    const result = textLines(texts[which]);
    const [place] = placeBlocks(result, parseConflictText(texts[which]), 'ours', side);
    expect(place?.line ?? null).toBe(line);
  });
});

describe('line ends', () => {
  it.each<[string, string, string, string]>([
    ['CRLF kept on untouched lines', 'a\r\nb\r\nc\r\n', 'a\r\nB\r\nc\r\n', 'a\r\nB\r\nc\r\n'],
    ['mixed ends kept; a new line takes the usual end', 'a\r\nb\nc\r\nd\r\n', 'a\nb\nnew\nc\nd\n', 'a\r\nb\nnew\r\nc\r\nd\r\n'],
    ['a kept last line without an end stays so', 'a\r\nb', 'a\nb', 'a\r\nb'],
    ['a line added after a last line without an end', 'a\r\nb', 'a\nb\nc', 'a\r\nb\r\nc'],
    ['block lines taken from the file keep their ends', 'x\r\n<<<<<<< H\r\no\n=======\r\nt\r\n>>>>>>> f\r\n', 'x\no\n', 'x\r\no\n'],
    ['LF stays LF', 'a\nb\n', 'a\nc\n', 'a\nc\n'],
  ])('%s', (_name, original, edited, saved) => {
    expect(restoreLineEnds(original, edited)).toBe(saved);
  });

  it.each<[string, string]>([
    ['a\r\nb\r\nc\n', '\r\n'],
    ['a\nb\r\n', '\n'],
    ['', '\n'],
  ])('the usual end of %j is %j', (t, end) => {
    expect(dominantLineEnd(t)).toBe(end);
  });
});
