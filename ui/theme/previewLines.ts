// The sample lines of a theme's terminal preview, each a list of coloured parts. Dark
// themes show the bright colours programs use on dark terminals; light themes show the
// normal colours and the terminal's own text colour, which are the ones that read on a
// light background (a light theme's bright white is its background).
import type { ThemePreset } from './themes';

export interface PreviewPart {
  text: string;
  colour: string;
}

export function previewLines(theme: Pick<ThemePreset, 'appearance' | 'terminalPalette'>): PreviewPart[][] {
  const p = theme.terminalPalette;
  const dark = theme.appearance === 'dark';
  const prompt = dark ? p.brightGreen : p.green;
  const folder = dark ? p.brightBlue : p.blue;
  const mode = dark ? p.brightYellow : p.yellow;
  const typed = dark ? p.brightWhite : p.foreground;
  return [
    [
      { text: '➜', colour: prompt },
      { text: ' ls -la', colour: p.foreground },
    ],
    [{ text: 'drwxr-xr-x  5 user staff  160 Jan 12 09:41 src', colour: folder }],
    [
      { text: '-rw-r--r--', colour: mode },
      { text: '  1 user staff 1024 Jan 12 09:41 package.json', colour: p.foreground },
    ],
    [
      { text: '➜', colour: p.green },
      { text: ' ', colour: p.foreground },
      { text: 'echo hello', colour: typed },
    ],
    [{ text: 'hello', colour: typed }],
  ];
}
