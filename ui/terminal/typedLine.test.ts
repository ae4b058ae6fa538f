import { describe, expect, it } from 'vitest';
import { TypedLine } from './typedLine';

describe('TypedLine', () => {
  const cases: { name: string; keys: string[]; line: string | null }[] = [
    { name: 'keys one by one', keys: [...'create hello.py', '\r'], line: 'create hello.py' },
    { name: 'typed fast in one string', keys: ['fix it\r'], line: 'fix it' },
    { name: 'erased characters', keys: ['helo', '\x7f', '\x7f', 'llo', '\r'], line: 'hello' },
    { name: 'a word erased', keys: ['add tests now', '\x17', '\r'], line: 'add tests' },
    { name: 'the line cleared', keys: ['wrong', '\x15', 'right\r'], line: 'right' },
    { name: 'a bracketed paste with line breaks', keys: ['see ', '\x1b[200~a\r\nb\x1b[201~', '\r'], line: 'see a\nb' },
    { name: 'Alt+Enter', keys: ['one', '\x1b\r', 'two\r'], line: 'one\ntwo' },
    { name: 'a character outside the basic plane erased', keys: ['ok 👍', '\x7f', '\r'], line: 'ok' },
    { name: 'history recalled', keys: ['\x1b[A', '\r'], line: null },
    { name: 'a cursor move inside the line', keys: ['abc', '\x1b[D', 'x\r'], line: null },
    { name: 'a completion', keys: ['ab\t', '\r'], line: null },
    { name: 'an empty line', keys: ['\r'], line: '' },
  ];
  it.each(cases)('$name', ({ keys, line }) => {
    const typed = new TypedLine();
    let ended: { text: string | null } | undefined;
    for (const k of keys) ended = typed.feed(k) ?? ended;
    expect(ended).toEqual({ text: line });
  });

  it('starts certain again after each line ending', () => {
    const typed = new TypedLine();
    typed.feed('\x1b[A\r');
    expect(typed.feed('next\r')).toEqual({ text: 'next' });
    expect(typed.feed('partial')).toBeUndefined();
  });
});
