// SettingsStore: the ten fields of the settings record. Every update sets one field and
// saves the whole record; saves are not awaited and a failure only reaches the console.
import { create } from 'zustand';
import {
  DEFAULT_SETTINGS,
  parseSettingsRecord,
  serializeSettings,
  SETTINGS_KEYS,
  type PetId,
  type SettingsRecord,
} from '../settings/settingsRecord';
import type { ThemeId } from '../theme/themes';
import { loadDocument, logSaveFailure, storageService } from './storageService';

export interface SettingsState extends SettingsRecord {
  isHydrated: boolean;
  hydrate(): Promise<void>;
  updateSessionTimeoutMinutes(value: number): void;
  updatePersistHistory(value: boolean): void;
  updateMaxHistoryEntries(value: number): void;
  updateDefaultTerminalCount(value: number): void;
  updateDefaultFontSize(value: number): void;
  updateThemePreset(value: ThemeId): void;
  updateGithubToken(value: string): void;
  updatePetEnabled(value: boolean): void;
  updatePetId(value: PetId): void;
  updatePetScale(value: number): void;
}

/** The record part of the store's state. */
export function settingsRecordOf(state: SettingsRecord): SettingsRecord {
  const out = {} as Record<string, unknown>;
  for (const key of SETTINGS_KEYS) out[key] = state[key];
  return out as unknown as SettingsRecord;
}

export const useSettingsStore = create<SettingsState>()((set, get) => {
  const update = <K extends keyof SettingsRecord>(key: K) => (value: SettingsRecord[K]) => {
    set({ [key]: value } as Pick<SettingsRecord, K>);
    storageService.save('settings', serializeSettings(settingsRecordOf(get()))).catch(logSaveFailure('settings'));
  };

  return {
    ...DEFAULT_SETTINGS,
    isHydrated: false,

    async hydrate() {
      const record = await loadDocument(
        'settings',
        (value) => {
          const parsed = parseSettingsRecord(value);
          return { state: parsed.record, rejected: parsed.rejected };
        },
        () => ({ ...DEFAULT_SETTINGS }),
      );
      set({ ...record, isHydrated: true });
    },

    updateSessionTimeoutMinutes: update('sessionTimeoutMinutes'),
    updatePersistHistory: update('persistHistory'),
    updateMaxHistoryEntries: update('maxHistoryEntries'),
    updateDefaultTerminalCount: update('defaultTerminalCount'),
    updateDefaultFontSize: update('defaultFontSize'),
    updateThemePreset: update('themePreset'),
    updateGithubToken: update('githubToken'),
    updatePetEnabled: update('petEnabled'),
    updatePetId: update('petId'),
    updatePetScale: update('petScale'),
  };
});
