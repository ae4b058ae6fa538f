import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listen } from '../bridge/events';
import { OutputPoller } from './outputPoller';
import type { SessionChannel } from './sessionChannel';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());
vi.mock('../bridge/events', () => ({ listen: vi.fn(() => () => {}) }));

// Terminal "shown" (pty 1) belongs to the selected workspace, "hidden" (pty 2) does not.
let reads: string[];
let poller: OutputPoller;
const channel = { isClosed: false } as SessionChannel;

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(listen).mockClear();
  reads = [];
  poller = new OutputPoller({
    channels: () => [
      ['shown', channel],
      ['hidden', channel],
    ],
    terminalOfPty: (pty) => ({ 1: 'shown', 2: 'hidden' })[pty],
    isVisible: (id) => id === 'shown',
    read: (id) => reads.push(id),
  });
  poller.start();
});

afterEach(() => {
  poller.stop();
  vi.useRealTimers();
});

const count = (id: string) => reads.filter((r) => r === id).length;
const notice = (id: number) => (vi.mocked(listen).mock.calls.find(([event]) => event === 'pty-output')![1] as (p: { id: number }) => void)({ id });

describe('reading output', () => {
  it('polls the visible terminals every 100 ms and all of them every 1.5 s', () => {
    vi.advanceTimersByTime(1500);
    expect(count('shown')).toBe(15);
    expect(count('hidden')).toBe(1);
    vi.advanceTimersByTime(1500);
    expect(count('hidden')).toBe(2);
  });

  it('after an output notice a visible terminal reads at once and fast polling stops', () => {
    vi.advanceTimersByTime(100);
    reads = [];
    notice(1);
    notice(2);
    expect(reads).toEqual(['shown']);
    // The tick already due at 200 ms reads nothing; then all terminals every 1.5 s.
    vi.advanceTimersByTime(3100);
    expect(count('shown')).toBe(3);
    expect(count('hidden')).toBe(2);
  });

  it('with notices switched off only polling reads', () => {
    poller.setPush(false);
    notice(1);
    expect(reads).toEqual([]);
    vi.advanceTimersByTime(1000);
    expect(count('shown')).toBe(10);
  });

  it('nothing is read once stopped', () => {
    poller.stop();
    vi.advanceTimersByTime(5000);
    expect(reads).toEqual([]);
  });
});
