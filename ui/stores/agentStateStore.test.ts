import { beforeEach, describe, expect, it } from 'vitest';
import {
  isAgentWorking,
  terminalAgentState,
  useAgentStateStore,
  workspaceAgentSummary,
  type AgentActivity,
} from './agentStateStore';

const store = () => useAgentStateStore.getState();

beforeEach(() => {
  useAgentStateStore.setState({ terminals: {} });
});

function put(id: string, activity: AgentActivity, unread = false) {
  store().setActivity(id, activity, activity === 'idle' ? null : 'claude', unread);
}

describe('agent state per terminal', () => {
  it('an unknown terminal is an idle shell; unread only sticks to a waiting agent', () => {
    expect(terminalAgentState(store(), 'x')).toMatchObject({ activity: 'idle', agent: null, unread: false });
    put('a', 'working', true);
    expect(terminalAgentState(store(), 'a')).toMatchObject({ activity: 'working', agent: 'claude', unread: false });
    put('a', 'waiting', true);
    expect(terminalAgentState(store(), 'a').unread).toBe(true);
    store().setActivity('a', 'idle', 'claude');
    expect(terminalAgentState(store(), 'a')).toMatchObject({ activity: 'idle', agent: null });
  });

  it('focusing the terminal reads its finished response; forgetting drops it', () => {
    put('a', 'waiting', true);
    store().markSeen('a');
    expect(terminalAgentState(store(), 'a')).toMatchObject({ activity: 'waiting', unread: false });
    store().forget('a');
    expect(store().terminals).toEqual({});
  });

  it('keeps the time the activity began while only details change', () => {
    put('a', 'waiting', false);
    const since = terminalAgentState(store(), 'a').since;
    const before = store().terminals;
    put('a', 'waiting', false);
    expect(store().terminals).toBe(before);
    put('a', 'waiting', true);
    expect(terminalAgentState(store(), 'a').since).toBe(since);
  });

  it('isAgentWorking is true while an agent works or waits on its question', () => {
    put('a', 'working');
    put('b', 'approval');
    put('d', 'waiting');
    expect(['a', 'b', 'c', 'd'].map((id) => isAgentWorking(store(), id))).toEqual([true, true, false, false]);
  });
});

describe('workspace summary', () => {
  // Each case: the terminals' states, then the expected most urgent state and the
  // number of terminals that wait for the user.
  const cases: [string, [AgentActivity, boolean][], AgentActivity, boolean, number][] = [
    ['no terminals', [], 'idle', false, 0],
    ['shells only', [['idle', false], ['idle', false]], 'idle', false, 0],
    ['working beats a read waiting agent', [['waiting', false], ['working', false]], 'working', false, 0],
    ['an unread response beats working', [['working', false], ['waiting', true]], 'waiting', true, 1],
    ['a question beats everything and counts as waiting', [['waiting', true], ['approval', false], ['working', false]], 'approval', false, 2],
    ['two unread responses count twice', [['waiting', true], ['waiting', true]], 'waiting', true, 2],
  ];
  it.each(cases)('%s', (_name, states, activity, unread, waitingCount) => {
    const ids = states.map((_, i) => `t${i}`);
    states.forEach(([a, u], i) => put(ids[i], a, u));
    const summary = workspaceAgentSummary(store(), ids);
    expect(summary.state.activity).toBe(activity);
    expect(summary.state.unread).toBe(unread);
    expect(summary.waitingCount).toBe(waitingCount);
    expect(summary.workingCount).toBe(states.filter(([a]) => a === 'working').length);
  });
});
