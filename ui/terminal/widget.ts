// One terminal widget: xterm.js with its fit addon, the theme palette and the WebGL
// renderer (with the default renderer as fallback).
import { FitAddon } from '@xterm/addon-fit';
import { WebglAddon } from '@xterm/addon-webgl';
import { Terminal } from '@xterm/xterm';
import { currentRenderer } from './rendererChoice';
import { getThemePreset, TERMINAL_WIDGET_OPTIONS, toTerminalTheme } from '../theme/themes';

export const FONT_FAMILY =
  "'MesloLGS NF', 'FiraCode Nerd Font', 'Hack Nerd Font', Menlo, 'Cascadia Code', monospace";

export interface Widget {
  term: Terminal;
  fit: FitAddon;
  webgl: WebglAddon | null;
}

export function createWidget(fontSize: number, themeId: string): Widget {
  const term = new Terminal({
    ...TERMINAL_WIDGET_OPTIONS,
    fontFamily: FONT_FAMILY,
    fontSize,
    theme: toTerminalTheme(getThemePreset(themeId).terminalPalette),
    allowProposedApi: true,
  });
  const fit = new FitAddon();
  term.loadAddon(fit);
  return { term, fit, webgl: null };
}

export function applyPalette(widget: Widget, themeId: string): void {
  widget.term.options.minimumContrastRatio = 1;
  widget.term.options.theme = toTerminalTheme(getThemePreset(themeId).terminalPalette);
  widget.term.refresh(0, widget.term.rows - 1);
}

export function attachWebgl(widget: Widget, themeId: () => string, isDisposed: () => boolean): void {
  if (currentRenderer() !== 'webgl' || isDisposed() || widget.webgl) return;
  try {
    applyPalette(widget, themeId());
    // Keeping the drawing buffer makes WebKitGTK show each frame when it is drawn
    // instead of one frame late.
    const addon = new WebglAddon(true);
    addon.onContextLoss(() => {
      if (widget.webgl === addon) widget.webgl = null;
      try {
        addon.dispose();
      } catch {
        // already gone
      }
      applyPalette(widget, themeId());
    });
    widget.term.loadAddon(addon);
    widget.webgl = addon;
    widget.term.refresh(0, widget.term.rows - 1);
  } catch (error) {
    widget.webgl = null;
    console.warn('WebGL terminal renderer unavailable, using xterm fallback renderer.', error);
  }
}

export function detachWebgl(widget: Widget): void {
  if (!widget.webgl) return;
  try {
    widget.webgl.dispose();
  } catch {
    // ignore
  }
  widget.webgl = null;
  widget.term.refresh(0, widget.term.rows - 1);
}
