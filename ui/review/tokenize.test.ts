import { describe, expect, it } from 'vitest';
import { languageOf } from './language';
import { tokenizeLine } from './tokenize';

// A line's tokens as "kind(text)" pieces, plain text as it stands.
const show = (line: string, language: string) => tokenizeLine(line, language).map((t) => (t.kind ? `${t.kind}(${t.text})` : t.text));

describe('token colouring', () => {
  const cases: { line: string; language: string; tokens: string[] }[] = [
    {
      line: 'const x = "a\\"b" + 42;',
      language: 'typescript',
      tokens: ['keyword(const)', ' x = ', 'string("a\\"b")', ' + ', 'number(42)', ';'],
    },
    { line: '@Override public void run()', language: 'java', tokens: ['meta(@Override)', ' ', 'keyword(public)', ' ', 'keyword(void)', ' run()'] },
    { line: 'let n: number = null', language: 'typescript', tokens: ['keyword(let)', ' n: ', 'type(number)', ' = ', 'literal(null)'] },
    { line: 'x = MyType_2(None)', language: 'python', tokens: ['x = ', 'type(MyType_2)', '(', 'literal(None)', ')'] },
    { line: 'x = 1 # note', language: 'python', tokens: ['x = ', 'number(1)', ' ', 'comment(# note)'] },
    { line: 'echo "#not" // x', language: 'shell', tokens: ['echo ', 'string(")', 'comment(#not" // x)'] },
    { line: 'url = "http://a" // c', language: 'go', tokens: ['url = ', 'string("http:)', 'comment(//a" // c)'] },
    { line: '  name: value # c', language: 'yaml', tokens: ['  ', 'attr(name)', ': value ', 'comment(# c)'] },
    { line: '- item: `x`', language: 'yaml', tokens: ['- item: ', 'string(`x`)'] },
    { line: 'x1 = y2', language: 'plaintext', tokens: ['x1 = y2'] },
    { line: '', language: 'typescript', tokens: [' '] },
  ];
  it.each(cases)('$language: $line', ({ line, language, tokens }) => {
    expect(show(line, language)).toEqual(tokens);
  });

  it('names the language by the extension after the last dot, case-insensitive', () => {
    const paths = ['a/b.TSX', 'x.mjs', 'c.kts', 'd.hpp', 'e.env', 'f.zsh', 'g.svg', 'Makefile', 'archive.tar.gz'];
    expect(paths.map(languageOf)).toEqual(['typescript', 'javascript', 'kotlin', 'cpp', 'ini', 'shell', 'xml', 'plaintext', 'plaintext']);
  });
});
