// The fonts shipped with the page, registered when a page starts so that the loading
// screen, `/settings` and the terminals all draw with them:
// - Cascadia Code, variable weight 100 to 700, upright and italic: the page's text (Latin,
//   Latin Extended, box drawing and braille);
// - Cascadia Mono, the same face without programming ligatures, in every script it has
//   (Latin, Greek, Cyrillic, Hebrew, Arabic, Vietnamese, box drawing, braille): the
//   terminals' text, so that `->`, `<<` or `!=` show as the characters printed;
// - fallbacks for the symbols that agents and prompts draw, which no text font has:
//   Pure Nerd Font (the Nerd Font icons: powerline, devicons, Font Awesome, Material
//   Design...), Noto Sans Symbols (technical symbols such as ⎿) and Noto Sans Symbols 2
//   (⏺ ⏵ ⬝ ✻, arrows, dingbats, braille).
// Scripts that none of them has (Korean, Chinese, Japanese, Thai, Devanagari...) and colour
// emoji come from the system's Noto fonts, which the install step brings
// (`TERMINAL_FONT_FAMILY` names them).
// The terminals wait for the shipped fonts (`terminalFontsReady`): xterm.js measures its
// cells and caches the glyphs it draws, so a font that arrives later would never be used.
import cascadiaBraille from '@fontsource-variable/cascadia-code/files/cascadia-code-braille-wght-normal.woff2?url';
import italicExt from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-ext-wght-italic.woff2?url';
import normalExt from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-ext-wght-normal.woff2?url';
import italic from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-wght-italic.woff2?url';
import normal from '@fontsource-variable/cascadia-code/files/cascadia-code-latin-wght-normal.woff2?url';
import cascadiaBoxItalic from '@fontsource-variable/cascadia-code/files/cascadia-code-symbols2-wght-italic.woff2?url';
import cascadiaBox from '@fontsource-variable/cascadia-code/files/cascadia-code-symbols2-wght-normal.woff2?url';
import notoSymbols from '@fontsource-variable/noto-sans-symbols/files/noto-sans-symbols-symbols-wght-normal.woff2?url';
import notoSymbols2Braille from '@fontsource/noto-sans-symbols-2/files/noto-sans-symbols-2-braille-400-normal.woff2?url';
import notoSymbols2 from '@fontsource/noto-sans-symbols-2/files/noto-sans-symbols-2-symbols-400-normal.woff2?url';
import nerdFont from '@azurity/pure-nerd-font/PureNerdFont.woff2?url';
import monoRanges from '@fontsource-variable/cascadia-mono/unicode.json';

// Cascadia Mono's files, one per script subset and style: `cascadia-mono-<subset>-wght-<style>.woff2`.
export const MONO_FILES = import.meta.glob<string>('../node_modules/@fontsource-variable/cascadia-mono/files/*.woff2', {
  query: '?url',
  import: 'default',
  eager: true,
});

const LATIN =
  'U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD';
const LATIN_EXT =
  'U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF';
const BOX = 'U+2000-2001, U+2004-2008, U+200A, U+23B8-23BD, U+2500-259F';
const BRAILLE = 'U+2800-28FF';
// The symbol blocks of the Noto symbol fonts' "symbols" files.
const SYMBOLS =
  'U+20DD-20E0, U+20E2-20E4, U+2150-218F, U+2190, U+2192, U+2194-2199, U+21AF, U+21E6-21F0, U+21F3, U+2218-2219, U+2299, U+22C4-22C6, U+2300-243F, U+2440-244A, U+2460-24FF, U+25A0-27BF, U+2800-28FF, U+2921-2922, U+2981, U+29BF, U+29EB, U+2B00-2BFF, U+4DC0-4DFF, U+FFF9-FFFB, U+1F000-1FBFF';

export const MONO_FAMILY = 'Cascadia Mono';
export const NERD_FONT_FAMILY = 'Pure Nerd Font';
export const SYMBOLS_FAMILY = 'Noto Sans Symbols';
export const SYMBOLS2_FAMILY = 'Noto Sans Symbols 2';

export interface Face {
  family: string;
  url: string;
  style: string;
  weight: string;
  range?: string;
}

const FACES: readonly Face[] = [
  { family: 'Cascadia Code', url: normal, style: 'normal', weight: '100 700', range: LATIN },
  { family: 'Cascadia Code', url: normalExt, style: 'normal', weight: '100 700', range: LATIN_EXT },
  { family: 'Cascadia Code', url: cascadiaBox, style: 'normal', weight: '100 700', range: BOX },
  { family: 'Cascadia Code', url: cascadiaBraille, style: 'normal', weight: '100 700', range: BRAILLE },
  { family: 'Cascadia Code', url: italic, style: 'italic', weight: '100 700', range: LATIN },
  { family: 'Cascadia Code', url: italicExt, style: 'italic', weight: '100 700', range: LATIN_EXT },
  { family: 'Cascadia Code', url: cascadiaBoxItalic, style: 'italic', weight: '100 700', range: BOX },
  { family: NERD_FONT_FAMILY, url: nerdFont, style: 'normal', weight: '100 900' },
  { family: SYMBOLS_FAMILY, url: notoSymbols, style: 'normal', weight: '100 900', range: SYMBOLS },
  { family: SYMBOLS2_FAMILY, url: notoSymbols2, style: 'normal', weight: '100 900', range: SYMBOLS },
  { family: SYMBOLS2_FAMILY, url: notoSymbols2Braille, style: 'normal', weight: '100 900', range: BRAILLE },
];

/** Cascadia Mono's faces: each subset of its ranges, upright and italic. */
export function monoFaces(files: Readonly<Record<string, string>>, ranges: Readonly<Record<string, string>>): Face[] {
  const faces: Face[] = [];
  for (const [subset, range] of Object.entries(ranges)) {
    for (const style of ['normal', 'italic']) {
      const url = Object.entries(files).find(([path]) => path.endsWith(`/cascadia-mono-${subset}-wght-${style}.woff2`))?.[1];
      if (url) faces.push({ family: MONO_FAMILY, url, style, weight: '200 700', range });
    }
  }
  return faces;
}

/**
 * The CJK face of the system's Noto fonts whose glyph forms the user's language expects
 * (Han characters are drawn differently in Japan, Korea, and in Simplified and Traditional
 * Chinese; every variant holds Hangul and kana).
 */
export function cjkFamily(language: string): string {
  const lang = language.toLowerCase();
  let region = 'JP';
  if (lang.startsWith('ko')) region = 'KR';
  else if (lang.startsWith('zh')) region = /-(tw|hant)/.test(lang) ? 'TC' : /-(hk|mo)/.test(lang) ? 'HK' : 'SC';
  return `Noto Sans Mono CJK ${region}`;
}

/**
 * The terminals' font list: Cascadia Mono, then the shipped symbol fonts for what it lacks,
 * then the system's fonts for CJK and colour emoji (after the symbol fonts, so that a
 * symbol such as ⏺ keeps its text look instead of becoming a picture); the system finds
 * a face for any other script behind `monospace`.
 */
export function terminalFontFamily(language: string): string {
  return [
    MONO_FAMILY,
    NERD_FONT_FAMILY,
    SYMBOLS_FAMILY,
    SYMBOLS2_FAMILY,
    cjkFamily(language),
    'Noto Color Emoji',
  ]
    .map((f) => `'${f}'`)
    .concat('monospace')
    .join(', ');
}

let loaded: Promise<void> | null = null;

/**
 * Adds the shipped faces to the document and starts loading them (once per page); the
 * promise settles when every face has loaded or failed.
 */
export function registerFonts(): Promise<void> {
  if (loaded) return loaded;
  if (typeof FontFace === 'undefined' || typeof document === 'undefined' || !document.fonts) {
    loaded = Promise.resolve();
    return loaded;
  }
  const loads = [...FACES, ...monoFaces(MONO_FILES, monoRanges)].map((f) => {
    const face = new FontFace(f.family, `url(${f.url}) format('woff2')`, {
      weight: f.weight,
      style: f.style,
      display: 'swap',
      ...(f.range ? { unicodeRange: f.range } : {}),
    });
    document.fonts.add(face);
    return face.load().then(
      () => {},
      () => {},
    );
  });
  loaded = Promise.all(loads).then(() => {});
  return loaded;
}

/** Settles once the shipped fonts are usable (registering them if no page did yet). */
export function terminalFontsReady(): Promise<void> {
  return registerFonts();
}
