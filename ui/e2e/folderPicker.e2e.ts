import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { xdotool } from './x11';

describe('the folder picker', () => {
  let app: AppSession;
  const home = mkdtempSync(join(tmpdir(), 'kelvra-picker-home-'));
  beforeAll(async () => {
    app = await startApp({ env: { HOME: home } });
  });
  afterAll(async () => {
    await app?.stop(true);
    rmSync(home, { recursive: true, force: true });
  });

  /** Starts pick_folder from the page without waiting; returns the chooser's X window. */
  async function openPicker(title: string): Promise<string> {
    await app.client.executeScript(
      `window.__picked = undefined;
       window.webkit.messageHandlers.kelvra.postMessage({ cmd: 'pick_folder', args: { title: arguments[0] } })
         .then((r) => { window.__picked = { ok: Array.isArray(r) ? r[0] : JSON.parse(r) }; }, (e) => { window.__picked = { error: e.message }; });`,
      [title],
    );
    return waitFor(async () => xdotool('search', '--name', title).split('\n')[0], 10_000, 'the folder chooser');
  }

  const picked = () =>
    waitFor(async () => app.client.executeScript('return window.__picked', []), 10_000, 'the picker to answer');

  it('keeps answering other calls while the chooser is open, then answers with the chosen folder', async () => {
    const chooser = await openPicker('Select Project Folder');
    const id = await app.invoke<number>('pty_create', { cwd: home });
    expect(await app.invoke('dir_exists', { path: home })).toBe(true);
    expect(typeof (await app.invoke<{ data: string }>('pty_read', { id })).data).toBe('string');
    await app.invoke('pty_close', { id });
    expect(await app.client.executeScript('return window.__picked', [])).toBe(null);

    xdotool('windowfocus', '--sync', chooser);
    xdotool('key', '--clearmodifiers', 'alt+Home'); // to the home folder
    // The chooser moves to the folder asynchronously; "Select" picks the current folder.
    await waitFor(async () => {
      xdotool('key', '--clearmodifiers', 'alt+s');
      return app.client.executeScript('return window.__picked', []);
    }, 10_000, 'the chooser to accept');
    expect(await picked()).toEqual({ ok: home });
  });

  it('answers null when the chooser is cancelled', async () => {
    const chooser = await openPicker('Select Source Path');
    xdotool('windowfocus', '--sync', chooser);
    xdotool('key', 'Escape');
    expect(await picked()).toEqual({ ok: null });
  });
});
