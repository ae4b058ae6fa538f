// The terminals' current font size. It starts as the settings' default font size clamped
// to 8..24 and follows that setting when it changes (`followDefaultFontSize`, wired at
// start-up). The window's font-size shortcuts step it within 8..24 and store the new size
// as that setting, so that the header, the Settings and the next start all show the size
// the terminals use.
import { create } from 'zustand';
import { DEFAULT_SETTINGS } from '../settings/settingsRecord';
import { useSettingsStore } from './settingsStore';

export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 24;

export function clampFontSize(value: number): number {
  if (!Number.isFinite(value)) return MIN_FONT_SIZE;
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, value));
}

interface TerminalFontState {
  fontSize: number;
  /** One step larger (+1) or smaller (-1), within 8..24. */
  stepFontSize(delta: 1 | -1): void;
}

export const useTerminalFontStore = create<TerminalFontState>()((set, get) => ({
  fontSize: clampFontSize(DEFAULT_SETTINGS.defaultFontSize),
  stepFontSize(delta) {
    const size = clampFontSize(get().fontSize + delta);
    set({ fontSize: size });
    // Not before the settings are loaded: a save then would write the defaults over them.
    const settings = useSettingsStore.getState();
    if (settings.isHydrated && settings.defaultFontSize !== size) settings.updateDefaultFontSize(size);
  },
}));

function takeSetting(defaultFontSize: number): void {
  const size = clampFontSize(defaultFontSize);
  if (size !== useTerminalFontStore.getState().fontSize) useTerminalFontStore.setState({ fontSize: size });
}

/**
 * Makes the current size the settings' default font size (clamped) now and whenever that
 * setting changes; returns the function that stops following it.
 */
export function followDefaultFontSize(): () => void {
  takeSetting(useSettingsStore.getState().defaultFontSize);
  return useSettingsStore.subscribe((state, prev) => {
    if (state.defaultFontSize !== prev.defaultFontSize) takeSetting(state.defaultFontSize);
  });
}
