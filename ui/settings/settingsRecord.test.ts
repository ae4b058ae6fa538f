import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { createFakeBackend, settle, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { useSettingsStore } from '../stores/settingsStore';
import { followDefaultFontSize, useTerminalFontStore } from '../stores/terminalFontStore';
import { DEFAULT_SETTINGS, parseSettingsRecord } from './settingsRecord';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;

function mockPrefersLight(light: boolean) {
  vi.stubGlobal('matchMedia', (q: string) => ({ matches: light && q === '(prefers-color-scheme: light)' }));
}

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('settings record validation', () => {
  it.each([
    ['legacy light', { theme: 'light' }, false, { themePreset: 'default-light' }],
    ['legacy system, dark desktop', { theme: 'system' }, false, { themePreset: 'default-dark' }],
    ['legacy system, light desktop', { theme: 'system' }, true, { themePreset: 'default-light' }],
    ['legacy unknown', { theme: 'solarized' }, true, { themePreset: 'default-dark' }],
    ['themePreset wins over theme', { themePreset: 'ayu-mirage', theme: 'light' }, true, { themePreset: 'ayu-mirage' }],
    ['a non-string themePreset falls back to theme', { themePreset: 3, theme: 'light' }, false, { themePreset: 'default-light' }],
    ['unknown keys dropped', { defaultFontSize: 14, color: 'x' }, false, { defaultFontSize: 14 }],
    ['pet scale bounds inclusive', { petScale: 0.25, petId: 'gojo' }, false, { petScale: 0.25, petId: 'gojo' }],
  ])('%s', (_l, value, light, expected) => {
    mockPrefersLight(light);
    const { record, rejected } = parseSettingsRecord(value);
    expect(rejected).toBe(false);
    expect(record).toEqual({ ...DEFAULT_SETTINGS, ...expected });
    expect(Object.keys(record)).toEqual(Object.keys(DEFAULT_SETTINGS));
  });

  it.each([
    ['petScale 2', { petScale: 2, defaultFontSize: 16 }],
    ['petScale 0.2', { petScale: 0.2 }],
    ['unknown theme', { themePreset: 'neon', defaultFontSize: 16 }],
    ['unknown pet', { petId: 'dog' }],
    ['wrong type', { persistHistory: 'yes', defaultFontSize: 16 }],
    ['null value', { githubToken: null }],
    ['an array', [1, 2]],
    ['a number', 7],
  ])('%s rejects the whole record', (_l, value) => {
    const { record, rejected } = parseSettingsRecord(value);
    expect(rejected).toBe(true);
    expect(record).toEqual(DEFAULT_SETTINGS);
  });
});

describe('SettingsStore', () => {
  it('{"theme":"light"} loads as default-light and the next save has themePreset and no theme key', async () => {
    fb.files.set('settings', '{"theme":"light"}');
    await useSettingsStore.getState().hydrate();
    expect(useSettingsStore.getState()).toMatchObject({ ...DEFAULT_SETTINGS, themePreset: 'default-light', isHydrated: true });
    expect(fb.files.get('settings')).toBe('{"theme":"light"}');
    useSettingsStore.getState().updateDefaultFontSize(12);
    await settle();
    const saved = JSON.parse(fb.files.get('settings')!);
    expect(saved).toEqual({ ...DEFAULT_SETTINGS, themePreset: 'default-light', defaultFontSize: 12 });
    expect(Object.keys(saved)).toEqual(Object.keys(DEFAULT_SETTINGS));
    expect(fb.kept).toEqual([]);
  });

  it('a rejected record gives all defaults and is copied aside before the next save replaces it', async () => {
    const original = '{"petScale":2,"defaultFontSize":16}';
    fb.files.set('settings', original);
    await useSettingsStore.getState().hydrate();
    expect(useSettingsStore.getState().defaultFontSize).toBe(10);
    useSettingsStore.getState().updateThemePreset('ayu-light');
    await settle();
    expect(fb.kept).toEqual([`settings:${original}`]);
    const order = fb.calls.map((c) => c.cmd).filter((c) => c !== 'load_settings');
    expect(order).toEqual(['keep_storage_copy', 'save_settings']);
    expect(JSON.parse(fb.files.get('settings')!).themePreset).toBe('ayu-light');
  });

  it('a failed save is logged and the value stays in memory', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    fb.failing.set('save_settings', 'No space left on device (os error 28)');
    useSettingsStore.getState().updatePetEnabled(true);
    await settle();
    expect(useSettingsStore.getState().petEnabled).toBe(true);
    expect(err).toHaveBeenCalled();
  });

  it('the terminal font size follows the setting clamped to 8..24; a shortcut step stores the size it gives', () => {
    const font = useTerminalFontStore.getState;
    useSettingsStore.setState({ isHydrated: true });
    const stop = followDefaultFontSize();
    useSettingsStore.getState().updateDefaultFontSize(30);
    expect(font().fontSize).toBe(24);
    useSettingsStore.getState().updateDefaultFontSize(0);
    expect(font().fontSize).toBe(8);
    useSettingsStore.getState().updateDefaultFontSize(20);
    for (let i = 0; i < 6; i++) font().stepFontSize(1);
    expect(font().fontSize).toBe(24);
    expect(useSettingsStore.getState().defaultFontSize).toBe(24);
    for (let i = 0; i < 20; i++) font().stepFontSize(-1);
    expect(font().fontSize).toBe(8);
    expect(useSettingsStore.getState().defaultFontSize).toBe(8);
    // From a stored 30 (shown as 24), one step down gives 23.
    useSettingsStore.getState().updateDefaultFontSize(30);
    font().stepFontSize(-1);
    expect([font().fontSize, useSettingsStore.getState().defaultFontSize]).toEqual([23, 23]);
    stop();
  });
});
