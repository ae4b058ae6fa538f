import { describe, expect, it } from 'vitest';
import { contrastRatio, hexToRgb, hslToRgb, relativeLuminance } from './contrast';
import { previewLines } from './previewLines';
import { editorThemeData } from '../review/monaco/editorThemes';
import { SELECTION_MIN_CONTRAST, SELECTION_TEXT_MIN_CONTRAST, THEME_PRESETS, type ThemeCssVariables } from './themes';

describe('contrast ratio', () => {
  it.each([
    ['#000000', '#ffffff', 21],
    ['#ffffff', '#ffffff', 1],
    ['#777777', '#ffffff', 4.48],
    ['0 0% 0%', '0 0% 100%', 21],
  ])('%s on %s is %d:1', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
  });

  it('reads HSL components as the browser does', () => {
    expect(hslToRgb('0 100% 50%').map(Math.round)).toEqual([255, 0, 0]);
    expect(hslToRgb('120 100% 25%').map(Math.round)).toEqual([0, 128, 0]);
    expect(hslToRgb('210 8% 38% / 50%').map(Math.round)).toEqual([89, 97, 105]);
    expect(relativeLuminance(hexToRgb('#ffffff'))).toBe(1);
  });
});

type Token = keyof ThemeCssVariables;

/** Every text colour the page sets on each surface colour it paints behind text. */
const TEXT_ON_SURFACE: readonly (readonly [Token, readonly Token[]])[] = [
  ['background', ['foreground', 'mutedForeground']],
  ['card', ['foreground', 'cardForeground', 'mutedForeground']],
  ['popover', ['foreground', 'popoverForeground', 'mutedForeground']],
  ['muted', ['foreground', 'mutedForeground']],
  ['accent', ['foreground', 'accentForeground', 'mutedForeground']],
  ['secondary', ['secondaryForeground']],
  ['primary', ['primaryForeground']],
  ['destructive', ['destructiveForeground']],
];

const AA = 4.5;

describe.each(THEME_PRESETS.map((t) => [t.id, t] as const))('%s meets WCAG AA', (_id, theme) => {
  const v = theme.cssVariables;
  const pairs = TEXT_ON_SURFACE.flatMap(([surface, texts]) => texts.map((text) => [text, surface] as const));

  it.each(pairs)('%s on %s', (text, surface) => {
    expect(contrastRatio(v[text], v[surface])).toBeGreaterThanOrEqual(AA);
  });

  it('terminal text on the terminal background', () => {
    const p = theme.terminalPalette;
    expect(contrastRatio(p.foreground, p.background)).toBeGreaterThanOrEqual(AA);
  });

  it('every line of the terminal preview', () => {
    const p = theme.terminalPalette;
    for (const line of previewLines(theme))
      for (const part of line) expect(contrastRatio(part.colour, p.background), `${part.text} in ${part.colour}`).toBeGreaterThanOrEqual(AA);
  });
});

describe.each(THEME_PRESETS.map((t) => [t.id, t] as const))('%s selection', (_id, theme) => {
  const p = theme.terminalPalette;

  it(`stands ${SELECTION_MIN_CONTRAST}:1 or more from the background, with the foreground at ${SELECTION_TEXT_MIN_CONTRAST}:1 or more on it`, () => {
    expect(contrastRatio(p.selectionBackground, p.background)).toBeGreaterThanOrEqual(SELECTION_MIN_CONTRAST);
    expect(contrastRatio(p.foreground, p.selectionBackground)).toBeGreaterThanOrEqual(SELECTION_TEXT_MIN_CONTRAST);
  });

  it('is the code editor\'s selection too, with and without the focus', () => {
    const colors = editorThemeData(theme).colors;
    expect([colors['editor.selectionBackground'], colors['editor.inactiveSelectionBackground']]).toEqual([p.selectionBackground, p.selectionBackground]);
  });
});
