import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { createFakeBackend, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import type { TerminalRegistry } from './registry';
import { changeSourcePath } from './sourcePath';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;
const moveToFolder = vi.fn(() => Promise.resolve());
const terminals = { moveToFolder } as unknown as TerminalRegistry;

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  moveToFolder.mockClear();
});

describe('"Change source path"', () => {
  it('moves the terminal to the picked folder', async () => {
    fb.on('pick_folder', () => '/picked');
    await changeSourcePath(terminals, 't');
    expect(fb.calls).toEqual([{ cmd: 'pick_folder', args: { title: 'Select Source Path' } }]);
    expect(moveToFolder).toHaveBeenCalledWith('t', '/picked');
  });

  it('a cancelled or failed picker changes nothing; the failure is logged', async () => {
    fb.on('pick_folder', () => null);
    await changeSourcePath(terminals, 't');
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    fb.failing.set('pick_folder', 'no display');
    await changeSourcePath(terminals, 't');
    expect(err).toHaveBeenCalledWith('Failed to pick directory:', 'no display');
    expect(moveToFolder).not.toHaveBeenCalled();
    err.mockRestore();
  });
});
