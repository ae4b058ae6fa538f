import { describe, expect, it, vi } from 'vitest';
import { plainTerminalHooks } from './hooks';
import { AUTOMATION_HANDLE, automationRequested, installAutomationHandle } from './automation';
import { TerminalRegistry } from './registry';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

describe('automation handle', () => {
  it.each([
    [{ webdriver: true }, true],
    [{ webdriver: false }, false],
    [{} as Navigator, false],
    [undefined, false],
  ])('a navigator %j asks for it: %s', (nav, expected) => {
    expect(automationRequested(nav)).toBe(expected);
  });

  it('is on the window only between install and uninstall, and answers for unknown terminals', () => {
    const registry = new TerminalRegistry(plainTerminalHooks);
    const win = {} as Window & Record<string, unknown>;
    const uninstall = installAutomationHandle(registry, win);
    const handle = win[AUTOMATION_HANDLE] as { ptyId(id: string): number | null; bufferText(id: string): string };
    expect(handle.ptyId('none')).toBeNull();
    expect(handle.bufferText('none')).toBe('');
    uninstall();
    expect(AUTOMATION_HANDLE in win).toBe(false);
  });
});
