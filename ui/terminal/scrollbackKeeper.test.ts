import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { terminalRecord } from '../stores/records.testutil';
import { useSessionStore } from '../stores/sessionStore';
import { ScrollbackKeeper } from './scrollbackKeeper';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let texts: Record<string, string>;
let held: Set<string>;
let keeper: ScrollbackKeeper;
const saved = (id: string) => useSessionStore.getState().sessions.find((s) => s.id === id)?.previousScrollback;

beforeEach(() => {
  vi.useFakeTimers();
  useSessionStore.setState({ sessions: [terminalRecord('a', 'w'), terminalRecord('b', 'w')] });
  texts = { a: 'text of a', b: 'text of b' };
  held = new Set();
  keeper = new ScrollbackKeeper({
    textOf: (id) => texts[id] ?? null,
    holdsEarlierText: (id) => held.has(id),
    agentLabel: (type) => type,
  });
});
afterEach(() => {
  keeper.cancelAll();
  vi.useRealTimers();
});

describe('keeping scrollback', () => {
  it('captures 1.5 s after the first request; later requests do not push it back', () => {
    keeper.schedule('a');
    vi.advanceTimersByTime(1000);
    texts.a = 'newer text of a';
    keeper.schedule('a');
    vi.advanceTimersByTime(500);
    expect(saved('a')).toBe('newer text of a');
    expect(saved('b')).toBeUndefined();
  });

  it('a capture that finds nothing new leaves the record as it is', () => {
    keeper.capture('a');
    const first = useSessionStore.getState().sessions;
    keeper.capture('a');
    expect(useSessionStore.getState().sessions).toBe(first);
    texts.a = 'more text of a';
    keeper.capture('a');
    expect(useSessionStore.getState().sessions).not.toBe(first);
    expect(saved('a')).toBe('more text of a');
  });

  it('a cancelled capture saves nothing, and a held earlier text is not replaced', () => {
    keeper.schedule('a');
    keeper.cancel('a');
    held.add('b');
    keeper.schedule('b');
    vi.advanceTimersByTime(2000);
    expect([saved('a'), saved('b')]).toEqual([undefined, undefined]);
  });
});
