import { useEffect } from 'react';
import { useSettingsStore } from '../stores/settingsStore';
import { applyThemeToDocument } from './applyTheme';

/** Applies the selected theme to the document once at start and whenever it changes. */
export function useAppliedTheme(): void {
  const themePreset = useSettingsStore((s) => s.themePreset);
  useEffect(() => applyThemeToDocument(themePreset), [themePreset]);
}
