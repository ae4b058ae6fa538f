import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, isDesktop } from '../bridge/ipc';
import type { CommandName } from '../bridge/commands';
import { createFakeBackend, settle, useFakeBackend, type FakeBackend } from './fakeBackend.testutil';
import { storageService } from './storageService';

vi.mock('../bridge/ipc', async () => (await import('./fakeBackend.testutil')).ipcMock());

const invokeMock = vi.mocked(invoke);
let fb: FakeBackend;

beforeEach(() => {
  localStorage.clear();
  invokeMock.mockClear();
  vi.mocked(isDesktop).mockReturnValue(true);
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
});

describe('saves of one document', () => {
  it('take effect in the order issued even when the first write is slow', async () => {
    const releases: (() => void)[] = [];
    invokeMock.mockImplementation((cmd: CommandName, args?: Record<string, unknown>) => {
      if (cmd !== 'save_workspaces') return fb.handle(cmd, args as never) as never;
      return new Promise((resolve) => releases.push(() => resolve(fb.handle(cmd, args as never) as never)));
    });
    const first = storageService.save('workspaces', '{"n":1}');
    const second = storageService.save('workspaces', '{"n":2}');
    await settle();
    // The second write has not even started while the first is outstanding.
    expect(releases).toHaveLength(1);
    releases[0]();
    await first;
    await settle();
    expect(releases).toHaveLength(2);
    releases[1]();
    await second;
    expect(fb.files.get('workspaces')).toBe('{"n":2}');
  });

  it('go on after a failed save, and other documents are not held up', async () => {
    fb.failing.set('save_terminals', 'disk full');
    await expect(storageService.save('terminals', 'a')).rejects.toBe('disk full');
    fb.failing.clear();
    await storageService.save('terminals', 'b');
    await storageService.save('history', 'h');
    expect(fb.files.get('terminals')).toBe('b');
    expect(fb.files.get('history')).toBe('h');
  });

  it('a clear waits for the pending saves of its documents', async () => {
    const save = storageService.save('settings', '{}');
    const clear = storageService.clear('all');
    await Promise.all([save, clear]);
    expect(fb.files.has('settings')).toBe(false);
  });
});

describe('browser fallback', () => {
  beforeEach(() => vi.mocked(isDesktop).mockReturnValue(false));

  it('keeps each document under its kelvra_ key and clears one or all', async () => {
    expect(await storageService.load('workspaces')).toBe('');
    await storageService.save('workspaces', '{"workspaces":[]}');
    await storageService.save('activity', '{}');
    expect(localStorage.getItem('kelvra_workspaces')).toBe('{"workspaces":[]}');
    expect(await storageService.load('workspaces')).toBe('{"workspaces":[]}');
    await storageService.clear('workspaces');
    expect(localStorage.getItem('kelvra_workspaces')).toBeNull();
    expect(localStorage.getItem('kelvra_activity')).toBe('{}');
    localStorage.setItem('kelvra_pet_sync', 'x');
    await storageService.clear('all');
    expect(localStorage.getItem('kelvra_activity')).toBeNull();
    expect(localStorage.getItem('kelvra_pet_sync')).toBe('x');
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('reports sizes as UTF-8 bytes / 1024', async () => {
    localStorage.setItem('kelvra_workspaces', 'x'.repeat(2048));
    localStorage.setItem('kelvra_history', 'é'.repeat(256)); // 512 bytes
    const stats = await storageService.getStats();
    expect(stats).toEqual({
      workspaces_size: 2,
      terminals_size: 0,
      history_size: 0.5,
      settings_size: 0,
      activity_size: 0,
      total_size: 2.5,
    });
  });

  it('answers platform information and resources with fixed values', async () => {
    expect(await storageService.getPlatformInfo()).toEqual({
      os: 'web', arch: 'unknown', appDataDir: 'Browser localStorage', pathSeparator: '/', defaultShell: null,
    });
    expect(await storageService.getAppResources()).toEqual({ cpu_usage: 0, memory_mb: 0, memory_percent: 0 });
  });

  it('keeps a copy of a document under a separate key', async () => {
    localStorage.setItem('kelvra_settings', '{"petScale":2}');
    expect(await storageService.keepCopy('settings')).toBe('kelvra_settings.kept');
    expect(localStorage.getItem('kelvra_settings.kept')).toBe('{"petScale":2}');
    expect(await storageService.keepCopy('history')).toBeNull();
  });
});

describe('desktop results are checked against their shapes', () => {
  it.each([
    ['get_storage_stats', () => storageService.getStats(), { workspaces_size: '1' }],
    ['get_platform_info', () => storageService.getPlatformInfo(), { os: 'linux' }],
    ['get_app_resources', () => storageService.getAppResources(), { cpu_usage: 1, memory_mb: 2 }],
  ])('%s with a wrong shape fails', async (cmd, call, reply) => {
    invokeMock.mockImplementation(async (name: string) => (name === cmd ? reply : null) as never);
    await expect(call()).rejects.toBeTruthy();
  });

  it('backend errors reach the caller as the bare text', async () => {
    fb.failing.set('clear_storage', 'Unknown storage type: Settings');
    await expect(storageService.clear('settings')).rejects.toBe('Unknown storage type: Settings');
  });
});
