import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { useLayoutStore } from '../layout/layoutStore';
import { createFakeBackend, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { useSettingsStore } from '../stores/settingsStore';
import { shortcutModifier } from './HelpTab';
import { SettingsDialog } from './SettingsDialog';
import { formatKb, storageBar } from './storageDisplay';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
});
afterEach(cleanup);

describe('storage display', () => {
  it.each([
    [2.5, 25, 'blue'],
    [5, 50, 'blue'],
    [6, 60, 'yellow'],
    [9, 90, 'red'],
    [0, 4, 'blue'],
    [0.1, 4, 'blue'],
    [50, 100, 'red'],
  ])('%d KB gives a %d%% %s bar', (kb, width, color) => {
    expect(storageBar(kb)).toEqual({ width, color });
  });

  it.each([
    [0, '~0 KB'],
    [0.0099, '~0 KB'],
    [0.01, '0.01 KB'],
    [1.5, '1.50 KB'],
  ])('%d KB reads %s', (kb, text) => expect(formatKb(kb)).toBe(text));
});

function open(tab: 'storage' | 'help', reload = vi.fn()) {
  act(() => useLayoutStore.getState().openSettings(tab));
  render(<SettingsDialog reload={reload} />);
  return reload;
}

describe('Settings dialog', () => {
  it('opens on Storage with the data folder and sizes; Clear clears one file and re-reads the sizes', async () => {
    fb.files.set('workspaces', 'x'.repeat(2560));
    fb.files.set('settings', '{}');
    open('storage');
    expect(screen.getByText('Loading data location...')).toBeTruthy();
    expect(screen.getByText('—')).toBeTruthy();
    await screen.findByText('/data');
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Storage', 'Theme', 'Pet', 'Help', 'Updates']);
    const row = screen.getByTestId('storage-row-workspaces');
    expect(row.textContent).toContain('2.50 KB');
    expect((row.querySelector('[data-testid=storage-bar]') as HTMLElement).style.width).toBe('25%');

    fireEvent.click(row.querySelector('button')!);
    await waitFor(() => expect(screen.getByTestId('storage-row-workspaces').textContent).toContain('~0 KB'));
    expect(fb.calls.filter((c) => c.cmd === 'clear_storage').map((c) => c.args)).toEqual([{ storageType: 'workspaces' }]);
    expect(fb.files.has('settings')).toBe(true);
    expect(fb.calls.filter((c) => c.cmd === 'get_storage_stats')).toHaveLength(2);
  });

  it('"Clear All Data" clears everything, disables the buttons meanwhile and reloads', async () => {
    fb.files.set('terminals', '{}');
    const reload = open('storage');
    await screen.findByText('/data');
    fireEvent.click(screen.getByText('Clear All Data'));
    expect(screen.getByText('Clearing...')).toBeTruthy();
    expect(screen.getAllByText('Clear').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect(fb.files.size).toBe(0);
  });

  it('opened on Help it shows only the help content', () => {
    open('help');
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(screen.getByText('Keyboard Shortcuts')).toBeTruthy();
    // jsdom reports no Mac platform: the keys read Ctrl, as on Linux.
    expect(screen.getByText('Ctrl +')).toBeTruthy();
    expect(screen.getByText('Ctrl -')).toBeTruthy();
    expect(screen.queryByText(/⌘/)).toBeNull();
    expect(screen.getByText('Kelvra Workspace v0.1.0')).toBeTruthy();
  });

  it.each([
    ['Linux x86_64', 'Ctrl'],
    ['MacIntel', '⌘'],
    ['', 'Ctrl'],
  ])('shortcut modifier on platform %j is %s', (platform, expected) => {
    expect(shortcutModifier(platform)).toBe(expected);
  });

  it('the Theme tab selects a theme at once and stores the font size as typed', async () => {
    open('storage');
    fireEvent.click(screen.getByRole('tab', { name: 'Theme' }));
    fireEvent.click(screen.getByText('Ayu Light'));
    expect(useSettingsStore.getState().themePreset).toBe('ayu-light');
    const field = screen.getByLabelText('Terminal Font Size');
    fireEvent.change(field, { target: { value: '' } });
    expect(useSettingsStore.getState().defaultFontSize).toBe(0);
    expect(screen.getByTestId('theme-preview').style.fontSize).toBe('8px');
    fireEvent.change(field, { target: { value: '30' } });
    expect(useSettingsStore.getState().defaultFontSize).toBe(30);
    await waitFor(() => expect(JSON.parse(fb.files.get('settings')!).defaultFontSize).toBe(30));
  });

  it('the backdrop closes it', () => {
    open('storage');
    fireEvent.click(screen.getByTestId('modal-backdrop'));
    expect(useLayoutStore.getState().openPanel).toBeNull();
  });
});
