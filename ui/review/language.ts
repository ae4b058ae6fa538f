// The language a file is coloured as, by the text after the last dot of its path.

const LANGUAGES: Record<string, string> = {};
const TABLE: [string, string][] = [
  ['ts tsx', 'typescript'],
  ['js jsx mjs cjs', 'javascript'],
  ['json', 'json'],
  ['css', 'css'],
  ['scss sass', 'scss'],
  ['html', 'html'],
  ['md mdx', 'markdown'],
  ['rs', 'rust'],
  ['py', 'python'],
  ['go', 'go'],
  ['java', 'java'],
  ['kt kts', 'kotlin'],
  ['cs', 'csharp'],
  ['c h', 'c'],
  ['cpp cc cxx hpp', 'cpp'],
  ['php', 'php'],
  ['rb', 'ruby'],
  ['xml svg', 'xml'],
  ['sql', 'sql'],
  ['yml yaml', 'yaml'],
  ['toml properties env', 'ini'],
  ['sh bash zsh', 'shell'],
];
for (const [extensions, language] of TABLE) for (const ext of extensions.split(' ')) LANGUAGES[ext] = language;

/** The language of a path, case-insensitive on its extension; "plaintext" when unknown. */
export function languageOf(path: string): string {
  const dot = path.lastIndexOf('.');
  if (dot < 0) return 'plaintext';
  return LANGUAGES[path.slice(dot + 1).toLowerCase()] ?? 'plaintext';
}
