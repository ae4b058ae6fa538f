import { describe, expect, it } from 'vitest';
import type { TerminalAgentState } from '../stores/agentStateStore';
import { dotLook } from './AgentStateDot';

describe('agent state dot', () => {
  const state = (activity: TerminalAgentState['activity'], unread = false): TerminalAgentState => ({
    activity,
    agent: activity === 'idle' ? null : 'claude',
    unread,
    since: 0,
  });
  it.each([
    [state('approval'), 'approval'],
    [state('waiting', true), 'unread'],
    [state('waiting'), 'waiting'],
    [state('working'), 'working'],
    [state('idle'), 'idle'],
  ])('%j is drawn as %s', (s, look) => {
    expect(dotLook(s)).toBe(look);
  });
});
