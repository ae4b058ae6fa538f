import { stripControlSequences } from '../terminal/scrollback';
import { describe, expect, it } from 'vitest';
import {
  appendToTail,
  OUTPUT_TAIL_LIMIT,
  recognizeAgent,
  TerminalOutputTails,
  terminalAgent,
} from './recognition';

const ESC = '\x1b';

describe('recognising the agent from output', () => {
  it.each([
    ['Welcome to Claude Code v2.0.14', 'claude'],
    ['? for shortcuts · accept edits on (shift+tab to cycle)', 'claude'],
    ['SHIFT+TAB TO CYCLE', 'claude'],
    ['Type / for agents', 'claude'],
    ['opencode 0.15 ready', 'opencode'],
    ['Starting OpenCode...', 'opencode'],
    ['>_ OpenAI Codex (v0.46.0)', 'codex'],
    ['codex> ', 'codex'],
    ['Gemini CLI', 'gemini'],
    ['cursor agent v1', 'cursor-agent'],
    ['Welcome to Amp', 'amp'],
    ['Google Antigravity', 'agy'],
    ['$ agy --continue', 'agy'],
    // The first pattern in order wins.
    ['Gemini said: accept edits on', 'claude'],
    ['OpenCode vs Codex', 'opencode'],
    ['Codex and Gemini', 'codex'],
    // Runs of white space (line breaks too) collapse to one blank before the test.
    ['accept   edits\r\n  on', 'claude'],
    ['Cursor\n\nAgent', 'cursor-agent'],
  ])('%j is %s', (text, id) => {
    expect(recognizeAgent(text)).toBe(id);
  });

  it.each(['ls -la', 'opencodes', 'Geminis', 'Campground', 'examples', 'agyx', 'Claude Cod', ''])(
    '%j matches nothing',
    (text) => {
      expect(recognizeAgent(text)).toBeNull();
    },
  );
});

describe('output tail', () => {
  it('removes ESC "[" sequences with parameters and intermediate bytes', () => {
    expect(stripControlSequences(`${ESC}[1;32mgreen${ESC}[0m ${ESC}[?25l${ESC}[2 qx${ESC}[K`)).toBe('green x');
    // Other escapes (here an OSC title) are not control sequences of this kind.
    expect(stripControlSequences(`${ESC}]0;title\x07ok`)).toBe(`${ESC}]0;title\x07ok`);
  });

  it('a sequence inside a word no longer hides the word', () => {
    expect(recognizeAgent(appendToTail('', `Open${ESC}[1mCode${ESC}[0m`))).toBe('opencode');
  });

  it('keeps the last 6,000 characters', () => {
    let tail = '';
    for (let i = 0; i < 50; i++) tail = appendToTail(tail, `${i}`.padEnd(200, '.'));
    expect(tail.length).toBe(OUTPUT_TAIL_LIMIT);
    expect(tail.endsWith('49'.padEnd(200, '.'))).toBe(true);
    expect(tail.startsWith('20'.padEnd(200, '.'))).toBe(true);
  });

  it.each([
    ['plain text', (i: number) => `line ${i} of plain output\r\n`],
    ['colour on every word', (i: number) => `${ESC}[3${i % 8}mword${i}${ESC}[0m ${ESC}[1;9${i % 8}m${i}${ESC}[0m\r\n`],
    ['almost nothing but sequences', (i: number) => `${ESC}[3${i % 8}m${ESC}[1m${ESC}[0m${ESC}[2K`.repeat(20) + (i % 50 === 0 ? 'x' : '')],
  ])('a long chunk (%s) leaves the same tail as stripping all of it', (_name, line) => {
    const chunk = Array.from({ length: 20_000 }, (_, i) => line(i)).join('');
    const expected = `earlier${stripControlSequences(chunk)}`.slice(-OUTPUT_TAIL_LIMIT);
    expect(appendToTail('earlier', chunk)).toBe(expected);
  });

  it('never starts with half of a surrogate pair', () => {
    const tail = appendToTail('', `x${'😀'.repeat(OUTPUT_TAIL_LIMIT / 2)}`.slice(0, -1) + 'y');
    const first = tail.charCodeAt(0);
    expect(first >= 0xdc00 && first <= 0xdfff).toBe(false);
  });
});

describe('per-terminal recognition', () => {
  it('a match replaces the earlier agent; no match keeps it; terminals are separate', () => {
    const tails = new TerminalOutputTails();
    expect(tails.feed('a', 'hello\n')).toBeNull();
    expect(tails.feed('a', 'Gemini CLI v1')).toBe('gemini');
    expect(tails.feed('b', 'plain output')).toBeNull();
    tails.clearTail('a');
    expect(tails.tail('a')).toBe('');
    expect(tails.feed('a', 'more plain output')).toBe('gemini');
    expect(tails.feed('a', 'accept edits on')).toBe('claude');
    expect(tails.recognized('b')).toBeNull();
    tails.forget('a');
    expect(tails.recognized('a')).toBeNull();
  });

  it('an agent split across two chunks is recognised from the joined tail', () => {
    const tails = new TerminalOutputTails();
    tails.feed('t', 'Cursor ');
    expect(tails.feed('t', 'Agent ready')).toBe('cursor-agent');
    expect(tails.tail('t')).toBe('Cursor Agent ready');
  });

  it('the recognised agent stands in only for a missing or plain-shell agent type', () => {
    const tails = new TerminalOutputTails();
    tails.feed('t', 'Claude Code v2');
    expect(terminalAgent('t', undefined, tails)).toBe('claude');
    expect(terminalAgent('t', 'shell', tails)).toBe('claude');
    expect(terminalAgent('t', 'codex', tails)).toBe('codex');
    expect(terminalAgent('other', 'shell', tails)).toBeUndefined();
    // The foreground process, when known, decides: no agent there means none, whatever
    // the record or the text says; an agent there is that agent.
    expect(terminalAgent('t', 'codex', tails, null)).toBeUndefined();
    expect(terminalAgent('t', undefined, tails, null)).toBeUndefined();
    expect(terminalAgent('other', 'shell', tails, 'gemini')).toBe('gemini');
  });
});

