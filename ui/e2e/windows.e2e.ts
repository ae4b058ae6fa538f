import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';

describe('windows and page lifecycle', () => {
  let app: AppSession | undefined;
  afterEach(async () => {
    await app?.stop(true);
    app = undefined;
  });

  it('creates the hidden pet window: pet commands answer', async () => {
    app = await startApp();
    expect(await app.invoke('pet_is_cursor_inside')).toBe(false);
    expect(await app.invoke('pet_configure_overlay')).toBe(null);
  });

  it('runs without a pet window when it cannot be created', async () => {
    app = await startApp({ env: { KELVRA_DISABLE_PET_WINDOW: '1' } });
    await expect(app.invoke('pet_is_cursor_inside')).rejects.toThrow('pet window not found');
    expect(await app.invoke('dir_exists', { path: '/' })).toBe(true);
  });

  it('refuses navigation to other origins', async () => {
    app = await startApp();
    await app.client.executeScript(`location.href = 'http://127.0.0.1:9/'`, []);
    await new Promise((r) => setTimeout(r, 1000));
    expect(await app.client.getUrl()).toBe('kelvra://app/');
  });

  it('closes the terminals of a page that reloads', async () => {
    app = await startApp();
    const id = await app.invoke<number>('pty_create', { cwd: null });
    await app.invoke('pty_write', { id, data: 'echo hi\n' });
    await app.client.refresh();
    await waitFor(async () => app!.client.executeScript('return !!window.__KELVRA__', []));
    await expect(app.invoke('pty_write', { id, data: 'x' })).rejects.toThrow('PTY instance is closed');
    expect(await app.invoke('pty_read', { id })).toBe('');
  });

  it('pushes an output event when a terminal has new output', async () => {
    app = await startApp();
    await waitFor(async () => app!.client.executeScript('return !!window.__KELVRA__', []));
    await app.client.executeScript(
      `window.__seen = []; window.__KELVRA__.listeners.set('pty-output', new Set([(p) => window.__seen.push(p.id)]));`,
      [],
    );
    const id = await app.invoke<number>('pty_create', { cwd: null });
    // Whatever the shell printed so far is read away after the list is emptied: the queue
    // is then empty, and the next output (at the latest the echo below) is a fresh start.
    await app.client.executeScript('window.__seen = []', []);
    await app.invoke('pty_read', { id });
    await app.invoke('pty_write', { id, data: 'echo pushed-event\n' });
    await waitFor(async () => app!.client.executeScript(`return window.__seen.includes(${id})`, []), 10_000, 'pty-output event');
    const text = await waitFor(async () => {
      const t = await app!.invoke<string>('pty_read', { id });
      return t.includes('pushed-event') ? t : '';
    });
    expect(text).toContain('pushed-event');
  });
});
