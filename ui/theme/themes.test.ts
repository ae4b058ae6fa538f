import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { applyThemeToDocument } from './applyTheme';
import { cssPropertyName, getThemePreset, THEME_PRESETS, toTerminalTheme, type ThemeCssVariables } from './themes';

function cssBlock(css: string, selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  expect(start, `rule ${selector}`).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf('{', start) + 1, css.indexOf('}', start));
  const out: Record<string, string> = {};
  for (const m of body.matchAll(/(--[\w-]+):\s*([^;]+);/g)) out[m[1]] = m[2].trim();
  return out;
}

function expectedVariables(id: string): Record<string, string> {
  const t = THEME_PRESETS.find((p) => p.id === id)!;
  const out: Record<string, string> = {};
  for (const k of Object.keys(t.cssVariables) as (keyof ThemeCssVariables)[]) out[cssPropertyName(k)] = t.cssVariables[k];
  out['--terminal-background'] = t.terminalPalette.background;
  out['--terminal-foreground'] = t.terminalPalette.foreground;
  return out;
}

describe('theme stylesheet', () => {
  const css = readFileSync(resolve(__dirname, '../styles/themes.css'), 'utf8');

  it.each(THEME_PRESETS.map((t) => t.id))('the [data-theme=%s] rule carries exactly the table values', (id) => {
    expect(cssBlock(css, `:root[data-theme='${id}']`)).toEqual(expectedVariables(id));
  });

  it('root defaults are the light theme and the class dark alone is the dark theme', () => {
    expect(cssBlock(css, ':root')).toEqual(expectedVariables('default-light'));
    expect(cssBlock(css, '.dark')).toEqual(expectedVariables('default-dark'));
  });
});

describe('theme table', () => {
  it('lists the five themes in picker order with one colour per token row', () => {
    expect(THEME_PRESETS.map((t) => t.label)).toEqual(['Default Dark', 'Default Light', 'Ayu Dark', 'Ayu Mirage', 'Ayu Light']);
    for (const t of THEME_PRESETS) {
      const e = t.editorTokens;
      expect(new Set([e.keyword, e.literal, e['selector-tag']]).size).toBe(1);
      expect(new Set([e.attr, e.attribute, e.property]).size).toBe(1);
      expect(t.monacoThemeId).toBe(`kelvra-${t.id}`);
      expect(Object.keys(t.terminalPalette)).toHaveLength(22);
    }
  });

  it('the terminal scheme is the palette without muted', () => {
    const scheme = toTerminalTheme(THEME_PRESETS[2].terminalPalette);
    expect(Object.keys(scheme)).toHaveLength(21);
    expect(scheme).not.toHaveProperty('muted');
    expect(scheme.cursor).toBe('#ffb454');
  });
});

describe('applying a theme to the document root', () => {
  it.each([
    ['ayu-light', 'light', '#fafafa', '#575f66'],
    ['ayu-mirage', 'dark', '#1f2430', '#cccac2'],
    ['default-light', 'light', '#ffffff', '#000000'],
  ])('%s sets class %s, data-theme and the terminal variables', (id, appearance, bg, fg) => {
    const root = document.createElement('html');
    root.className = 'dark other';
    applyThemeToDocument(id, root);
    expect(root.classList.contains(appearance)).toBe(true);
    expect(root.classList.contains(appearance === 'light' ? 'dark' : 'light')).toBe(false);
    expect(root.classList.contains('other')).toBe(true);
    expect(root.getAttribute('data-theme')).toBe(id);
    expect(root.style.getPropertyValue('--terminal-background')).toBe(bg);
    expect(root.style.getPropertyValue('--terminal-foreground')).toBe(fg);
    expect(root.style.getPropertyValue('--selection-background')).toBe(getThemePreset(id).terminalPalette.selectionBackground);
  });

  it('leaves the pet window alone', () => {
    const root = document.createElement('html');
    root.className = 'dark pet-window';
    root.setAttribute('data-theme', 'default-dark');
    applyThemeToDocument('ayu-light', root);
    expect(root.className).toBe('dark pet-window');
    expect(root.getAttribute('data-theme')).toBe('default-dark');
    expect(root.style.getPropertyValue('--terminal-background')).toBe('');
  });
});
