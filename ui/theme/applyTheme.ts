import { getThemePreset } from './themes';

/**
 * Applies a theme to a document root: the appearance class (light/dark), the
 * data-theme attribute that selects the stylesheet rule with the theme's colour
 * variables, the terminal background/foreground variables that the terminal viewport and
 * its scrollbar follow, and the selection colour of the page's own text. The pet window keeps its transparent look, so a
 * root with the class pet-window is left alone.
 */
export function applyThemeToDocument(themeId: string, root: HTMLElement = document.documentElement): void {
  if (root.classList.contains('pet-window')) return;
  const theme = getThemePreset(themeId);
  root.classList.remove('light', 'dark');
  root.classList.add(theme.appearance);
  root.setAttribute('data-theme', theme.id);
  root.style.setProperty('--terminal-background', theme.terminalPalette.background);
  root.style.setProperty('--terminal-foreground', theme.terminalPalette.foreground);
  root.style.setProperty('--selection-background', theme.terminalPalette.selectionBackground);
}
