import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, listen } from './events';
import { invoke } from './ipc';
import { AppWindow, appVersion, findWindow } from './windows';

vi.mock('./ipc', () => ({ invoke: vi.fn(async () => null) }));

afterEach(() => {
  vi.mocked(invoke).mockReset();
  delete (window as { __KELVRA__?: unknown }).__KELVRA__;
});

describe('window wrappers', () => {
  const pet = new AppWindow('pet');
  it.each([
    { call: () => pet.show(), cmd: 'window_show', args: { label: 'pet' } },
    { call: () => pet.hide(), cmd: 'window_hide', args: { label: 'pet' } },
    {
      call: () => pet.setPosition({ x: -4, y: 30 }, 'physical'),
      cmd: 'window_set_position',
      args: { label: 'pet', x: -4, y: 30, logical: false },
    },
    {
      call: () => pet.setPosition({ x: 1, y: 2 }, 'logical'),
      cmd: 'window_set_position',
      args: { label: 'pet', x: 1, y: 2, logical: true },
    },
    {
      call: () => pet.setSize({ width: 90, height: 98 }, 'logical'),
      cmd: 'window_set_size',
      args: { label: 'pet', width: 90, height: 98, logical: true },
    },
    {
      call: () => pet.setSizeLimits({ width: 90, height: 98 }, null, 'physical'),
      cmd: 'window_set_size_limits',
      args: { label: 'pet', minWidth: 90, minHeight: 98, maxWidth: null, maxHeight: null, logical: false },
    },
    { call: () => pet.setFocusable(false), cmd: 'window_set_focusable', args: { label: 'pet', focusable: false } },
    {
      call: () => pet.setAllWorkspaces(true),
      cmd: 'window_set_all_workspaces',
      args: { label: 'pet', allWorkspaces: true },
    },
    { call: () => pet.setAlwaysOnTop(true), cmd: 'window_set_always_on_top', args: { label: 'pet', alwaysOnTop: true } },
    { call: () => pet.outerPosition(), cmd: 'window_outer_position', args: { label: 'pet' } },
    { call: () => pet.innerSize(), cmd: 'window_inner_size', args: { label: 'pet' } },
    { call: () => pet.scaleFactor(), cmd: 'window_scale_factor', args: { label: 'pet' } },
    { call: () => appVersion(), cmd: 'app_version', args: undefined },
  ])('$cmd $args', async ({ call, cmd, args }) => {
    await call();
    expect(vi.mocked(invoke).mock.calls).toEqual([args === undefined ? [cmd] : [cmd, args]]);
  });

  it('finds a window only when the backend has it', async () => {
    vi.mocked(invoke).mockResolvedValueOnce(true).mockResolvedValueOnce(false);
    expect((await findWindow('pet'))?.label).toBe('pet');
    expect(await findWindow('pet')).toBe(null);
    expect(vi.mocked(invoke).mock.calls).toEqual([
      ['window_exists', { label: 'pet' }],
      ['window_exists', { label: 'pet' }],
    ]);
  });
});

describe('events', () => {
  const sync = {
    petEnabled: true,
    petId: 'clawd' as const,
    petScale: 0.45,
    isAgentRunning: false,
    lastRunCompletion: null,
    acknowledgedRunCompletionId: null,
  };

  it('sends to every window without a target and to one window with it', async () => {
    await emit('pet:sync', sync);
    await new AppWindow('pet').emit('pet:sync', sync);
    expect(vi.mocked(invoke).mock.calls).toEqual([
      ['emit_event', { event: 'pet:sync', payload: sync, target: null }],
      ['emit_event', { event: 'pet:sync', payload: sync, target: 'pet' }],
    ]);
  });

  it('hands the backend event to the listeners of its name until they unsubscribe', () => {
    const listeners = new Map<string, Set<(payload: unknown) => void>>();
    const deliver = (event: string, payload: unknown) => listeners.get(event)?.forEach((fn) => fn(payload));
    Object.defineProperty(window, '__KELVRA__', { value: { listeners, emit: deliver }, configurable: true });
    const ids: number[] = [];
    const tags: string[] = [];
    const stop = listen('pty-output', ({ id }) => ids.push(id));
    listen('notification-activated', ({ tag }) => tags.push(tag));
    deliver('pty-output', { id: 3 });
    deliver('notification-activated', { tag: 'item-1' });
    stop();
    deliver('pty-output', { id: 4 });
    expect(ids).toEqual([3]);
    expect(tags).toEqual(['item-1']);
  });

  it('is a no-op outside the desktop shell', () => {
    expect(() => listen('pty-output', () => {})()).not.toThrow();
  });
});
