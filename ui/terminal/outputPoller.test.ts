import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listen } from '../bridge/events';
import { OutputPoller } from './outputPoller';
import type { SessionChannel } from './sessionChannel';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());
vi.mock('../bridge/events', () => ({ listen: vi.fn(() => () => {}) }));

// Terminal "shown" (pty 1) belongs to the selected workspace, "hidden" (pty 2) does not.
let reads: string[];
let delivered: [string, string][];
let poller: OutputPoller;
const channel = { isClosed: false } as SessionChannel;

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(listen).mockClear();
  reads = [];
  delivered = [];
  poller = new OutputPoller({
    channels: () => [
      ['shown', channel],
      ['hidden', channel],
    ],
    terminalOfPty: (pty) => ({ 1: 'shown', 2: 'hidden' })[pty],
    isVisible: (id) => id === 'shown',
    read: (id) => reads.push(id),
    deliver: (id, _seq, text) => delivered.push([id, text]),
  });
  poller.start();
});

afterEach(() => {
  poller.stop();
  vi.useRealTimers();
});

const count = (id: string) => reads.filter((r) => r === id).length;
type Notice = { id: number; data: string; more: boolean };
const notice = (id: number, data = '', more = true) =>
  (vi.mocked(listen).mock.calls.find(([event]) => event === 'pty-output')![1] as (p: Notice) => void)({ id, data, more });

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

  it.each([
    // pty, data, more, push on: what is drawn and which terminal reads
    { pty: 1, data: 'echo', more: false, push: true, drawn: [['shown', 'echo']], reads: [] },
    { pty: 1, data: 'head', more: true, push: true, drawn: [['shown', 'head']], reads: ['shown'] },
    { pty: 2, data: 'echo', more: true, push: true, drawn: [['hidden', 'echo']], reads: [] },
    { pty: 1, data: 'echo', more: true, push: false, drawn: [['shown', 'echo']], reads: [] },
    { pty: 1, data: '', more: true, push: true, drawn: [], reads: ['shown'] },
    { pty: 9, data: 'lost', more: true, push: true, drawn: [], reads: [] },
  ])('output carried by a notice is drawn at once, in view or not; only more output is read ($data, pty $pty, more $more, push $push)', (c) => {
    poller.setPush(c.push);
    vi.advanceTimersByTime(50);
    reads = [];
    notice(c.pty, c.data, c.more);
    expect(delivered).toEqual(c.drawn);
    expect(reads).toEqual(c.reads);
  });

  it('nothing is read once stopped', () => {
    poller.stop();
    vi.advanceTimersByTime(5000);
    expect(reads).toEqual([]);
  });
});
