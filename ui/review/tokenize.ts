// Colouring of one line of code without a parser, for the side-by-side diff: meta names,
// strings, numbers, keywords, literals, type names, a yaml key, and a line comment.

export type TokenKind = 'keyword' | 'literal' | 'type' | 'string' | 'number' | 'meta' | 'attr' | 'comment';

export interface Token {
  text: string;
  /** Absent for text that keeps the foreground colour. */
  kind?: TokenKind;
}

const KEYWORDS = new Set(
  ('abstract as async await break case catch class const continue default def do else enum export extends final ' +
    'finally for from func function if implements import in interface let match new package private protected ' +
    'public return static struct switch throws try type use var void while').split(' '),
);
const LITERALS = new Set(['false', 'null', 'None', 'none', 'nil', 'true', 'undefined']);
const TYPES = new Set(['boolean', 'Boolean', 'char', 'double', 'Double', 'float', 'Float', 'int', 'Integer', 'long', 'Long', 'number', 'String', 'string']);

/** Languages whose line comments start with "#"; every other one uses "//". */
const HASH_COMMENT_LANGUAGES = new Set(['yaml', 'shell', 'python', 'ruby']);

const TYPE_NAME = /^[A-Z][A-Za-z0-9_]*$/;
// Indentation, key and colon (a list item's "- " or a quoted key is not such a line).
const YAML_KEY = /^(\s*)([^\s:#'"-][^:#]*?)(:)(?=\s|$)/;
// One token at the current position: meta, string (three quote kinds, backslash escapes,
// unterminated runs to the end), number, identifier.
const TOKEN = /@[A-Za-z_$][\w$]*|"(?:\\.|[^"\\])*"?|'(?:\\.|[^'\\])*'?|`(?:\\.|[^`\\])*`?|\d+(?:\.\d+)?|[A-Za-z_$][\w$]*/gy;

function identifierKind(word: string): TokenKind | undefined {
  if (KEYWORDS.has(word)) return 'keyword';
  if (LITERALS.has(word)) return 'literal';
  if (TYPES.has(word) || TYPE_NAME.test(word)) return 'type';
  return undefined;
}

function kindOf(text: string): TokenKind | undefined {
  const first = text[0];
  if (first === '@') return 'meta';
  if (first === '"' || first === "'" || first === '`') return 'string';
  if (first >= '0' && first <= '9') return 'number';
  return identifierKind(text);
}

/** Appends a token, merging runs of plain text. */
function push(out: Token[], text: string, kind?: TokenKind): void {
  if (!text) return;
  const last = out[out.length - 1];
  if (!kind && last && !last.kind) last.text += text;
  else out.push(kind ? { text, kind } : { text });
}

function tokenizeCode(code: string, out: Token[]): void {
  let plainStart = 0;
  let i = 0;
  while (i < code.length) {
    TOKEN.lastIndex = i;
    const m = TOKEN.exec(code);
    if (!m) {
      // Skip a character that starts no token; a run of digits glued to a word is part of it.
      i++;
      continue;
    }
    const kind = kindOf(m[0]);
    if (kind) {
      push(out, code.slice(plainStart, i));
      push(out, m[0], kind);
      plainStart = i + m[0].length;
    }
    i += m[0].length;
  }
  push(out, code.slice(plainStart));
}

/** The coloured pieces of one line in a language (as named by `languageOf`). */
export function tokenizeLine(line: string, language: string): Token[] {
  const out: Token[] = [];
  if (line === '') return [{ text: ' ' }];
  const marker = HASH_COMMENT_LANGUAGES.has(language) ? '#' : '//';
  const commentAt = line.indexOf(marker);
  let code = commentAt < 0 ? line : line.slice(0, commentAt);
  if (language === 'yaml') {
    const key = YAML_KEY.exec(code);
    if (key) {
      push(out, key[1]);
      push(out, key[2], 'attr');
      push(out, key[3]);
      code = code.slice(key[0].length);
    }
  }
  tokenizeCode(code, out);
  if (commentAt >= 0) push(out, line.slice(commentAt), 'comment');
  return out;
}
