import monoRanges from '@fontsource-variable/cascadia-mono/unicode.json';
import { describe, expect, it } from 'vitest';
import { cjkFamily, MONO_FILES, monoFaces, terminalFontFamily } from './fonts';

describe('the terminal fonts', () => {
  it('Cascadia Mono comes upright and italic in every script subset it has', () => {
    const faces = monoFaces(MONO_FILES, monoRanges);
    const subsets = Object.keys(monoRanges);
    expect(subsets).toEqual(expect.arrayContaining(['latin', 'latin-ext', 'greek', 'cyrillic', 'symbols2']));
    expect(faces).toHaveLength(subsets.length * 2);
    expect(faces.find((f) => f.style === 'normal' && f.range === monoRanges.latin)).toMatchObject({ family: 'Cascadia Mono' });
    // Box drawing is in the face, so lines join up.
    expect(faces.some((f) => f.range?.includes('U+2500-259F'))).toBe(true);
  });

  it('draws with a face without ligatures, then symbols, then CJK, then colour emoji', () => {
    const families = terminalFontFamily('ko-KR').split(', ');
    expect(families).toEqual([
      "'Cascadia Mono'",
      "'Pure Nerd Font'",
      "'Noto Sans Symbols'",
      "'Noto Sans Symbols 2'",
      "'Noto Sans Mono CJK KR'",
      "'Noto Color Emoji'",
      'monospace',
    ]);
    // Faces with programming ligatures are not among them.
    expect(families.join()).not.toMatch(/Cascadia Code|Fira ?Code/);
  });

  it.each([
    ['ko-KR', 'KR'],
    ['ko', 'KR'],
    ['ja-JP', 'JP'],
    ['zh-CN', 'SC'],
    ['zh-TW', 'TC'],
    ['zh-Hant', 'TC'],
    ['zh-HK', 'HK'],
    ['en-US', 'JP'],
    ['', 'JP'],
  ])('Han characters in the forms %s expects: %s', (language, region) => {
    expect(cjkFamily(language)).toBe(`Noto Sans Mono CJK ${region}`);
  });
});
