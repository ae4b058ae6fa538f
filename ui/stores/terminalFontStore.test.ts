import { describe, expect, it } from 'vitest';
import { useSettingsStore } from './settingsStore';
import { followDefaultFontSize, useTerminalFontStore } from './terminalFontStore';

// How the size follows the setting (clamping, shortcuts) is tested with SettingsStore.
describe('following the default font size', () => {
  it('takes the setting when wired, and nothing more once stopped', () => {
    useSettingsStore.setState({ defaultFontSize: 14 });
    const stop = followDefaultFontSize();
    expect(useTerminalFontStore.getState().fontSize).toBe(14);
    stop();
    useSettingsStore.setState({ defaultFontSize: 20 });
    expect(useTerminalFontStore.getState().fontSize).toBe(14);
  });
});

describe('a shortcut step', () => {
  it('does not store the size before the settings are loaded (the defaults would be saved over them)', () => {
    useSettingsStore.setState({ isHydrated: false, defaultFontSize: 10 });
    useTerminalFontStore.setState({ fontSize: 10 });
    useTerminalFontStore.getState().stepFontSize(1);
    expect(useTerminalFontStore.getState().fontSize).toBe(11);
    expect(useSettingsStore.getState().defaultFontSize).toBe(10);
  });
});
