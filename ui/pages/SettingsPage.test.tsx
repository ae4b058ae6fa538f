import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { createFakeBackend, useFakeBackend } from '../stores/fakeBackend.testutil';
import { SettingsPage } from './SettingsPage';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

afterEach(cleanup);

describe('standalone settings page', () => {
  it('loads the stored settings before showing them, then saves edits to the whole record', async () => {
    const fb = createFakeBackend();
    fb.files.set('settings', '{"defaultFontSize":14,"themePreset":"ayu-dark","petEnabled":true}');
    useFakeBackend(invoke, fb);
    render(<SettingsPage />);
    expect(screen.getByText('Kelvra Code Settings')).toBeTruthy();
    expect(screen.getByText('Back').getAttribute('href')).toBe('/');
    expect(screen.queryByText('Appearance')).toBeNull();
    const font = (await screen.findByLabelText('Default Font Size')) as HTMLInputElement;
    expect(font.value).toBe('14');
    expect(document.documentElement.getAttribute('data-theme')).toBe('ayu-dark');
    expect([...(screen.getByLabelText('Auto-clear Inactive Sessions') as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      'Unlimited (keep all)', '5 minutes', '10 minutes', '30 minutes', '1 hour', '2 hours', '5 hours',
    ]);

    fireEvent.change(screen.getByLabelText('Color Theme'), { target: { value: 'ayu-light' } });
    fireEvent.change(screen.getByLabelText('Auto-clear Inactive Sessions'), { target: { value: '60' } });
    await waitFor(() =>
      expect(JSON.parse(fb.files.get('settings')!)).toMatchObject({
        defaultFontSize: 14, themePreset: 'ayu-light', petEnabled: true, sessionTimeoutMinutes: 60,
      }),
    );
    expect(document.documentElement.classList.contains('light')).toBe(true);
  });
});
