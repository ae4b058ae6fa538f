// The settings record (the whole content of settings.json): defaults, the legacy theme
// key, whole-record validation and the written form.
import { isPlainObject, type JsonObject } from '../stores/ids';
import { isThemeId, type ThemeId } from '../theme/themes';

export const PET_IDS = ['clawd', 'xiaoba-cat', 'monthly-salary-cat', 'fat-guga', 'gojo'] as const;
export type PetId = (typeof PET_IDS)[number];

export interface SettingsRecord {
  sessionTimeoutMinutes: number;
  persistHistory: boolean;
  maxHistoryEntries: number;
  defaultTerminalCount: number;
  defaultFontSize: number;
  themePreset: ThemeId;
  githubToken: string;
  petEnabled: boolean;
  petId: PetId;
  petScale: number;
}

export const DEFAULT_SETTINGS: Readonly<SettingsRecord> = {
  sessionTimeoutMinutes: 0,
  persistHistory: true,
  maxHistoryEntries: 1000,
  defaultTerminalCount: 1,
  defaultFontSize: 10,
  themePreset: 'default-dark',
  githubToken: '',
  petEnabled: false,
  petId: 'clawd',
  petScale: 0.45,
};

/** The ten keys in their written order. */
export const SETTINGS_KEYS = Object.keys(DEFAULT_SETTINGS) as (keyof SettingsRecord)[];

export const MIN_PET_SCALE = 0.25;
export const MAX_PET_SCALE = 1;

function isPetId(value: unknown): value is PetId {
  return typeof value === 'string' && (PET_IDS as readonly string[]).includes(value);
}

function prefersLight(): boolean {
  try {
    return typeof window !== 'undefined' && typeof window.matchMedia === 'function' &&
      window.matchMedia('(prefers-color-scheme: light)').matches;
  } catch {
    return false;
  }
}

/** The theme id that an older record's `theme` key stands for. */
export function legacyThemePreset(theme: unknown): ThemeId {
  if (theme === 'light') return 'default-light';
  if (theme === 'system') return prefersLight() ? 'default-light' : 'default-dark';
  return 'default-dark';
}

export interface ParsedSettings {
  record: SettingsRecord;
  /** The stored value was set aside: not an object, or a present key out of range. */
  rejected: boolean;
}

/**
 * Validates a parsed settings value: a non-object gives the defaults; a missing or
 * non-string themePreset comes from the legacy `theme` key; absent keys take their
 * defaults and unknown keys are dropped; one present key of the wrong type or out of
 * range rejects the whole record (all defaults).
 */
export function parseSettingsRecord(value: unknown): ParsedSettings {
  if (!isPlainObject(value)) return { record: { ...DEFAULT_SETTINGS }, rejected: true };
  const src: JsonObject = { ...value };
  if (typeof src.themePreset !== 'string') src.themePreset = legacyThemePreset(src.theme);
  delete src.theme;

  const record = { ...DEFAULT_SETTINGS } as SettingsRecord;
  const out = record as unknown as JsonObject;
  for (const key of SETTINGS_KEYS) {
    if (src[key] === undefined) continue;
    if (typeof src[key] !== typeof DEFAULT_SETTINGS[key]) return { record: { ...DEFAULT_SETTINGS }, rejected: true };
    out[key] = src[key];
  }
  const valid =
    isThemeId(record.themePreset) &&
    isPetId(record.petId) &&
    record.petScale >= MIN_PET_SCALE &&
    record.petScale <= MAX_PET_SCALE;
  return valid ? { record, rejected: false } : { record: { ...DEFAULT_SETTINGS }, rejected: true };
}

/** The record as written: the ten keys in order, nothing else. */
export function serializeSettings(record: SettingsRecord): string {
  const out: JsonObject = {};
  for (const key of SETTINGS_KEYS) out[key] = record[key];
  return JSON.stringify(out);
}
