// The terminal and page font shipped with the bundle: Cascadia Code, variable weight
// 100 to 700, upright and italic (Latin and Latin Extended).
import italicExt from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-ext-wght-italic.woff2?url';
import normalExt from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-ext-wght-normal.woff2?url';
import italic from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-wght-italic.woff2?url';
import normal from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-wght-normal.woff2?url';

const LATIN =
  'U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD';
const LATIN_EXT =
  'U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF';

let registered = false;

export function registerFonts(): void {
  if (registered || typeof FontFace === 'undefined' || typeof document === 'undefined') return;
  registered = true;
  const faces: [string, string, string][] = [
    [normal, 'normal', LATIN],
    [normalExt, 'normal', LATIN_EXT],
    [italic, 'italic', LATIN],
    [italicExt, 'italic', LATIN_EXT],
  ];
  for (const [url, style, range] of faces) {
    const face = new FontFace('Cascadia Code', `url(${url}) format('woff2')`, {
      weight: '100 700',
      style,
      unicodeRange: range,
      display: 'swap',
    });
    document.fonts.add(face);
    face.load().catch(() => {});
  }
}
