// The terminals' current font size. It starts as the settings' default font size clamped
// to 8..24 and follows that setting when it changes; the window's font-size shortcuts
// step it within 8..24 without touching the setting.
import { create } from 'zustand';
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
  fontSize: clampFontSize(useSettingsStore.getState().defaultFontSize),
  stepFontSize(delta) {
    set({ fontSize: clampFontSize(get().fontSize + delta) });
  },
}));

useSettingsStore.subscribe((state, prev) => {
  if (state.defaultFontSize === prev.defaultFontSize) return;
  const size = clampFontSize(state.defaultFontSize);
  if (size !== useTerminalFontStore.getState().fontSize) useTerminalFontStore.setState({ fontSize: size });
});
