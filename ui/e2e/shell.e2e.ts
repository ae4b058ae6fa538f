import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';

describe('desktop shell', () => {
  let app: AppSession;
  // Shells start in a HOME of their own: the machine's login profile may be slow.
  const home = mkdtempSync(join(tmpdir(), 'kelvra-shell-home-'));
  writeFileSync(join(home, '.profile'), "PS1='$ '\n");
  beforeAll(async () => {
    app = await startApp({ env: { HOME: home, SHELL: '/bin/bash' } });
  });
  afterAll(async () => {
    await app?.stop(true);
    rmSync(home, { recursive: true, force: true });
  });

  it('serves the main page from the app scheme', async () => {
    expect(await app.client.getUrl()).toBe('kelvra://app/');
    expect(await app.client.getTitle()).toBe('Kelvra Workspace');
  });

  it('answers bridge calls and rejects with the bare error text', async () => {
    const info = await app.invoke<{ os: string; pathSeparator: string }>('get_platform_info');
    expect(info.os).toBe('linux');
    await expect(app.invoke('pty_write', { id: 999999, data: 'x' })).rejects.toThrow(
      'PTY instance not found',
    );
    await expect(app.invoke('pty_resize', { id: 0, rows: 70000, cols: 80 })).rejects.toThrow(
      /rows.*pty_resize/,
    );
    await expect(app.invoke('no_such_command')).rejects.toThrow(/Unknown command/);
  });

  it('hands string results over verbatim: escapes, NUL and non-ASCII text intact', async () => {
    const id = await app.invoke<number>('pty_create', { cwd: null });
    try {
      // Typed once the shell has printed its prompt (input typed earlier may be discarded).
      let out = '';
      await waitFor(async () => (out += (await app.invoke<{ data: string }>('pty_read', { id })).data).length > 0, 15_000);
      out = '';
      await app.invoke('pty_write', { id, data: "printf 'A\\000B\\033[31m\\342\\234\\223END\\n'\r" });
      await waitFor(async () => {
        out += (await app.invoke<{ data: string }>('pty_read', { id })).data;
        return out.includes('B\u001b[31m\u2713END\r\n');
      }).catch((e) => {
        throw new Error(`${String(e)}: ${JSON.stringify(out)}`);
      });
      expect(out).toContain('A\u0000B\u001b[31m\u2713END');
    } finally {
      await app.invoke('pty_close', { id });
    }
  });

  it('the raw bridge handler rejects with an error object carrying the text', async () => {
    const result = await app.client.executeAsyncScript(
      `const done = arguments[0];
       window.webkit.messageHandlers.kelvra.postMessage({ cmd: 'clear_storage', args: { storageType: 'Settings' } })
         .then(() => done('resolved'), (e) => done(typeof e + ':' + e.message));`,
      [],
    );
    expect(result).toBe('object:Unknown storage type: Settings');
  });

  it('page invoke module turns rejections into bare strings', async () => {
    await app.loadPageModule('bridge/ipc.ts', '__pageIpc');
    const outcomes = await app.client.executeAsyncScript(
      `const done = arguments[0];
       const { invoke } = window.__pageIpc;
       const outcome = (p) => p.then((v) => ['resolved', v], (e) => ['rejected', typeof e, e]);
       Promise.all([
         outcome(invoke('clear_storage', { storageType: 'Settings' })),
         outcome(invoke('pty_write', { id: 999999, data: 'x' })),
         outcome(invoke('pty_resize', { id: 0, rows: 70000, cols: 80 })),
         outcome(invoke('dir_exists', { path: '/' })),
         outcome(invoke('get_platform_info')),
       ]).then(done);`,
      [],
    );
    expect(outcomes).toEqual([
      ['rejected', 'string', 'Unknown storage type: Settings'],
      ['rejected', 'string', 'PTY instance not found'],
      ['rejected', 'string', expect.stringMatching(/^invalid args `rows` for command `pty_resize`/)],
      ['resolved', true],
      ['resolved', expect.objectContaining({ os: 'linux' })],
    ]);
  });

  it('serves the settings and pet documents and a 404 document for unknown paths', async () => {
    for (const [route, marker] of [
      ['/settings', 'settings'],
      ['/pet', 'pet'],
    ] as const) {
      await app.client.navigateTo(`kelvra://app${route}`);
      await waitFor(async () =>
        app.client.executeScript(`return document.querySelector('[data-page="${marker}"]') !== null`, []),
      );
    }
    const status = await app.client.executeAsyncScript(
      `const done = arguments[0]; fetch('/no/such/page').then((r) => done(r.status), (e) => done(String(e)));`,
      [],
    );
    expect(status).toBe(404);
    await app.client.navigateTo('kelvra://app/');
  });

  it('applies the content security policy', async () => {
    const violated = await app.client.executeAsyncScript(
      `const done = arguments[0];
       document.addEventListener('securitypolicyviolation', (e) => done(e.effectiveDirective), { once: true });
       const img = document.createElement('img'); img.src = 'http://127.0.0.1:9/x.png'; document.body.appendChild(img);
       setTimeout(() => done('none'), 3000);`,
      [],
    );
    expect(violated).toBe('img-src');
  });
});
