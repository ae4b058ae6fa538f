import { describe, expect, it } from 'vitest';
import { captureOf, cleanScrollback, findPrompt, promptTitle, restoreBlock, restoreBlockOf } from './scrollback';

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
