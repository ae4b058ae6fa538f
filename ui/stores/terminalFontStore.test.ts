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
