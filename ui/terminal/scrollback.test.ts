import { describe, expect, it } from 'vitest';
import { captureOf, cleanScrollback, findPrompt, LIVE_SESSION, PREVIOUS_SESSION, promptTitle, restoreBlock, restoreBlockOf, scrollbackRows } from './scrollback';

describe('scrollback cleaning', () => {
  it('drops control sequences and separator lines, trims, keeps the tail', () => {
    const text = '\x1b[2m── Previous session ──\nold\n── Live session ──\x1b[0m\n\x1b[1;32m$\x1b[0m ls\n\n';
    expect(cleanScrollback(text)).toBe('old\n$ ls');
    const long = 'x'.repeat(50_000) + 'END';
    const cleaned = cleanScrollback(long);
    expect(cleaned).toHaveLength(40_000);
    expect(cleaned.endsWith('END')).toBe(true);
  });

  it('yields nothing for blank and separator-only text', () => {
    expect(cleanScrollback('\n   \n── Previous session ──\n── Live session ──\n')).toBe('');
  });

  it('finds the first prompt line from the top', () => {
    expect(findPrompt('banner\n  > fix the tests  \n> later')).toBe('fix the tests');
    expect(findPrompt('>\n> \nno prompt')).toBeUndefined();
    expect(findPrompt(`> ${'p'.repeat(100)}`)).toHaveLength(80);
    expect(promptTitle('Claude Code', 'a'.repeat(50))).toBe(`Claude Code: ${'a'.repeat(36)}`);
  });

  it('restore block is dimmed with CR LF line ends', () => {
    expect(restoreBlock('a\nb')).toBe('\x1b[2m── Previous session ──\r\na\r\nb\r\n── Live session ──\x1b[0m\r\n');
  });
});

describe('reading only the rows a capture keeps', () => {
  const seq = (n: number) => Array.from({ length: n }, (_, i) => String(i + 1));
  it.each([
    { name: 'a short buffer', rows: ['$ ls', 'a  b', '$', '', ''], whole: true },
    { name: 'numbers', rows: seq(30_000), whole: false },
    { name: 'wide rows with blanks at both ends', rows: seq(5_000).map((n) => `   ${n.padEnd(90, '.')}   `.trimEnd()), whole: false },
    { name: 'blank rows below the prompt', rows: [...seq(20_000), '$ ', ...Array<string>(40).fill('')], whole: false },
    { name: 'separators near the end', rows: [...seq(9_000), PREVIOUS_SESSION, ...seq(3_000), LIVE_SESSION, '$ x'], whole: false },
    { name: 'exactly at the limit', rows: [...seq(1).map(() => 'y'.repeat(20_000)), 'z'.repeat(20_000)], whole: true },
    { name: 'control sequences in rows', rows: seq(12_000).map((n) => `\x1b[1m${n}\x1b[0m`), whole: false },
  ])('cleans to what the whole buffer cleans to: $name', ({ rows, whole }) => {
    let read = 0;
    const text = scrollbackRows({ length: rows.length, row: (i) => (read++, rows[i]) });
    expect(cleanScrollback(text)).toBe(cleanScrollback(rows.map((r) => `${r}\n`).join('')));
    expect(read === rows.length).toBe(whole);
  });

  it('an empty buffer gives no text', () => {
    expect(scrollbackRows({ length: 0, row: () => 'never' })).toBe('');
  });
});

describe('what a capture stores', () => {
  const label = (type: string) => (type === 'claude' ? 'Claude Code' : type);

  it.each([
    ['an agent terminal is titled by its prompt', { agentType: 'claude', title: 'Claude Code' }, 'Claude Code: fix it'],
    ['a title that is already right is not set again', { agentType: 'claude', title: 'Claude Code: fix it' }, undefined],
    ['a plain shell keeps its title', { agentType: 'shell', title: 'Terminal 1' }, undefined],
    ['a terminal without agent keeps its title', { title: 'Terminal 1' }, undefined],
  ])('%s', (_name, session, title) => {
    expect(captureOf('\x1b[1mbanner\x1b[0m\n> fix it\n\n', session, label)).toEqual({
      previousScrollback: 'banner\n> fix it',
      lastPrompt: 'fix it',
      ...(title === undefined ? {} : { title }),
    });
  });

  it('blank and separator-only text saves nothing; Restore shows nothing of it', () => {
    expect(captureOf('\n \n── Live session ──\n', { title: 'T' }, label)).toBeNull();
    expect(restoreBlockOf('\n── Previous session ──\n')).toBeNull();
    expect(restoreBlockOf(undefined)).toBeNull();
    expect(restoreBlockOf('a')).toBe(restoreBlock('a'));
  });
});
