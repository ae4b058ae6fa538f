import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { xWindow, xWindowsWithRole, type XWindow } from './x11';

type Size = { width: number; height: number };
type Position = { x: number; y: number };

/** The pet's X window once it is on screen (windows of earlier runs are never viewable). */
async function shownPet(): Promise<XWindow> {
  const shown = await waitFor(async () => xWindowsWithRole('pet').find((w) => w.viewable), 10_000, 'the pet window on screen');
  return shown!;
}

/** Waits until the X server shows `id` with `expected` geometry and map state. */
async function xSays(id: string, expected: Partial<XWindow>): Promise<void> {
  let last: XWindow | undefined;
  await waitFor(async () => {
    last = xWindow(id);
    return Object.entries(expected).every(([k, v]) => last![k as keyof XWindow] === v);
  }, 10_000, `X window ${id} to be ${JSON.stringify(expected)}`).catch((e) => {
    throw new Error(`${String(e)}; last seen ${JSON.stringify(last)}`);
  });
}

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
    expect(await app.invoke('window_exists', { label: 'pet' })).toBe(false);
    await expect(app.invoke('window_show', { label: 'pet' })).rejects.toThrow('pet window not found');
    await expect(app.invoke('emit_event', { event: 'pet:sync', payload: {}, target: 'pet' })).rejects.toThrow(
      'pet window not found',
    );
    expect(await app.invoke('dir_exists', { path: '/' })).toBe(true);
  });

  it('opens the main window at 800 x 600 first, and at the size the user gave it after a restart', async () => {
    app = await startApp();
    const main = () => app!.invoke<Size>('window_inner_size', { label: 'main' });
    expect(await main()).toEqual({ width: 800, height: 600 });
    await app.client.setWindowRect(null, null, 1111, 733);
    await waitFor(async () => (await main()).width === 1111, 10_000, 'the resized main window');
    const dataHome = app.dataHome;
    await app.stop();
    app = await startApp({ dataHome });
    await waitFor(async () => {
      const size = await main();
      return size.width === 1111 && size.height === 733;
    }, 10_000, 'the main window at its saved size');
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
    expect(await app.invoke('pty_read', { id })).toEqual({ seq: 0, data: '' });
  });

  it('pushes an output event when a terminal has new output, with the output once the page has read', async () => {
    app = await startApp();
    await waitFor(async () => app!.client.executeScript('return !!window.__KELVRA__', []));
    await app.client.executeScript(
      `window.__seen = []; window.__data = ''; window.__KELVRA__.listeners.set('pty-output', new Set([(p) => { window.__seen.push(p.id); window.__data += p.data; }]));`,
      [],
    );
    // Made for a terminal (of no page's records): its notices carry its output.
    const id = await app.invoke<number>('pty_create', { cwd: null, terminalId: 'notice-test' });
    // Whatever the shell printed so far is read away after the list is emptied: the queue
    // is then empty, and the next output (at the latest the echo below) is a fresh start.
    await app.client.executeScript("window.__seen = []; window.__data = ''", []);
    await app.invoke('pty_read', { id });
    await app.invoke('pty_write', { id, data: 'echo pushed-$((6*7))\n' });
    await waitFor(async () => app!.client.executeScript(`return window.__seen.includes(${id})`, []), 10_000, 'pty-output event');
    // The output comes with the notices (small pieces) and with reads (the rest).
    let read = '';
    const text = await waitFor(async () => {
      read += (await app!.invoke<{ data: string }>('pty_read', { id })).data;
      const all = (await app!.client.executeScript('return window.__data', [])) + read;
      return all.includes('pushed-42') ? all : '';
    });
    expect(text).toContain('pushed-42');
    expect(await app.client.executeScript('return window.__data', [])).not.toBe('');
  });
});

describe('the pet window', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await startApp();
  });
  afterAll(async () => {
    await app?.stop(true);
  });
  const pet = <T>(cmd: string, args: Record<string, unknown> = {}) => app.invoke<T>(cmd, { label: 'pet', ...args });

  it('opens hidden at exactly 192 x 208 at (48, 48), shows and hides, as the app and the X server see it', async () => {
    expect(await app.invoke('window_exists', { label: 'pet' })).toBe(true);
    expect(await pet<number>('window_scale_factor')).toBe(1);
    expect(await pet<Size>('window_inner_size')).toEqual({ width: 192, height: 208 });
    expect(await pet<Position>('window_outer_position')).toEqual({ x: 48, y: 48 });
    expect(xWindowsWithRole('pet').filter((w) => w.viewable)).toEqual([]);

    await pet('window_show');
    const shown = await shownPet();
    await xSays(shown.id, { x: 48, y: 48, width: 192, height: 208 });
    expect(await pet<Size>('window_inner_size')).toEqual({ width: 192, height: 208 });

    await pet('window_hide');
    await xSays(shown.id, { viewable: false });
  });

  it('moves and resizes in physical and logical pixels and keeps its place when hidden and shown again', async () => {
    await pet('window_show');
    const { id } = await shownPet();
    await pet('window_set_position', { x: 300, y: 200, logical: false });
    await xSays(id, { x: 300, y: 200 });
    expect(await pet<Position>('window_outer_position')).toEqual({ x: 300, y: 200 });

    // As the pet page sizes its window for a scale of 0.45: limits first, then the size.
    await pet('window_set_size_limits', { minWidth: 90, minHeight: 98, maxWidth: 90, maxHeight: 98, logical: true });
    await pet('window_set_size', { width: 90, height: 98, logical: true });
    await xSays(id, { width: 90, height: 98 });
    expect(await pet<Size>('window_inner_size')).toEqual({ width: 90, height: 98 });

    await pet('window_hide');
    await xSays(id, { viewable: false });
    await pet('window_show');
    await xSays(id, { viewable: true, x: 300, y: 200, width: 90, height: 98 });

    // Without limits a fixed-size window still takes exactly the size it is given.
    await pet('window_set_size_limits', { minWidth: null, minHeight: null, maxWidth: null, maxHeight: null, logical: true });
    await pet('window_set_size', { width: 196, height: 212, logical: false });
    await xSays(id, { width: 196, height: 212 });
    await pet('window_set_position', { x: 48, y: 48, logical: true });
    await xSays(id, { x: 48, y: 48 });

    for (const cmd of ['window_set_focusable', 'window_set_all_workspaces', 'window_set_always_on_top']) {
      const key = { window_set_focusable: 'focusable', window_set_all_workspaces: 'allWorkspaces', window_set_always_on_top: 'alwaysOnTop' }[cmd]!;
      expect(await pet(cmd, { [key]: true })).toBe(null);
    }
    await pet('window_hide');
  });

  it('refuses sizes it cannot give and windows that do not exist, naming them', async () => {
    await expect(pet('window_set_size', { width: 0, height: 10, logical: true })).rejects.toThrow('invalid window size 0 x 10');
    await expect(pet('window_set_size_limits', { minWidth: 10, minHeight: null, maxWidth: null, maxHeight: null, logical: true })).rejects.toThrow(
      'minWidth and minHeight go together',
    );
    await expect(app.invoke('window_show', { label: 'nope' })).rejects.toThrow('nope window not found');
    await expect(app.invoke('emit_event', { event: 'pet:sync', payload: null, target: 'nope' })).rejects.toThrow(
      'nope window not found',
    );
    expect(await app.invoke('app_version')).toBe('1.0.1');
  });

  it('delivers an event to the one window it is sent to, or to every window', async () => {
    const record = `window.__got = []; const set = window.__KELVRA__.listeners.get('pet:sync') ?? new Set();
      set.add((p) => window.__got.push(p)); window.__KELVRA__.listeners.set('pet:sync', set);`;
    const mainHandle = await app.client.getWindowHandle();
    let petHandle = '';
    for (const handle of await app.client.getWindowHandles()) {
      await app.client.switchToWindow(handle);
      if ((await app.client.getUrl()) === 'kelvra://app/pet') petHandle = handle;
    }
    expect(petHandle).not.toBe('');
    await app.client.switchToWindow(petHandle);
    await waitFor(async () => app.client.executeScript('return !!window.__KELVRA__', []));
    await app.client.executeScript(record, []);
    await app.client.switchToWindow(mainHandle);
    await app.client.executeScript(record, []);
    const got = async (handle: string, count: number) => {
      await app.client.switchToWindow(handle);
      return waitFor(async () => {
        const list = (await app.client.executeScript('return window.__got', [])) as unknown[];
        return list.length >= count ? list : null;
      }, 10_000, `${count} events`);
    };

    const one = { n: 1, text: '"quoted" </script> \u2713', nested: [null, true] };
    await app.invoke('emit_event', { event: 'pet:sync', payload: one, target: 'pet' });
    await app.invoke('emit_event', { event: 'pet:sync', payload: { n: 2 }, target: null });
    // Each page receives its events in the order sent: the first would come before the second.
    expect(await got(mainHandle, 1)).toEqual([{ n: 2 }]);
    expect(await got(petHandle, 2)).toEqual([one, { n: 2 }]);

    // From the pet page: to the main window only, then to all.
    await app.invoke('emit_event', { event: 'pet:sync', payload: { n: 3 }, target: 'main' });
    await app.invoke('emit_event', { event: 'pet:sync', payload: { n: 4 } });
    expect(await got(petHandle, 3)).toEqual([one, { n: 2 }, { n: 4 }]);
    expect(await got(mainHandle, 3)).toEqual([{ n: 2 }, { n: 3 }, { n: 4 }]);
  });
});

describe('the pet window at scale factor 2', () => {
  let app: AppSession | undefined;
  afterAll(async () => {
    await app?.stop(true);
  });

  it('reads back physical pixels and converts logical ones', async () => {
    app = await startApp({ env: { GDK_SCALE: '2' } });
    const pet = <T>(cmd: string, args: Record<string, unknown> = {}) => app!.invoke<T>(cmd, { label: 'pet', ...args });
    expect(await pet<number>('window_scale_factor')).toBe(2);
    expect(await pet<Size>('window_inner_size')).toEqual({ width: 384, height: 416 });
    expect(await pet<Position>('window_outer_position')).toEqual({ x: 96, y: 96 });
    await pet('window_show');
    const { id } = await shownPet();
    await xSays(id, { x: 96, y: 96, width: 384, height: 416 });

    await pet('window_set_position', { x: 100, y: 60, logical: true });
    await xSays(id, { x: 200, y: 120 });
    expect(await pet<Position>('window_outer_position')).toEqual({ x: 200, y: 120 });
    await pet('window_set_position', { x: 300, y: 100, logical: false });
    await xSays(id, { x: 300, y: 100 });

    await pet('window_set_size', { width: 192, height: 208, logical: false });
    await xSays(id, { width: 192, height: 208 });
    expect(await pet<Size>('window_inner_size')).toEqual({ width: 192, height: 208 });
    await pet('window_set_size', { width: 90, height: 98, logical: true });
    await xSays(id, { width: 180, height: 196 });
  });
});
