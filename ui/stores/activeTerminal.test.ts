import { afterEach, describe, expect, it } from 'vitest';
import { followActiveWorkspace, terminalToActivate } from './activeTerminal';
import { terminalRecord, workspaceRecord } from './records.testutil';
import { useSessionStore } from './sessionStore';
import { useWorkspaceStore } from './workspaceStore';

const sessions = [terminalRecord('a1', 'A'), terminalRecord('a2', 'A'), terminalRecord('b1', 'B'), terminalRecord('b2', 'B')];

describe('the terminal a selected workspace makes active', () => {
  it.each([
    ['the active one when it is in the workspace', 'B', 'b2', {}, 'b2'],
    ['else the one last active there', 'B', 'a1', { B: 'b2' }, 'b2'],
    ['else its first', 'B', 'a1', {}, 'b1'],
    ['its first when the one last active there is gone', 'B', 'a1', { B: 'gone' }, 'b1'],
    ['never one of another workspace', 'B', 'a1', { B: 'a2' }, 'b1'],
    ['none in a workspace without terminals', 'C', 'a1', { C: 'a1' }, null],
    ['none without a workspace', null, 'a1', {}, null],
  ] as const)('%s', (_name, workspace, active, last, expected) => {
    expect(terminalToActivate(sessions, workspace, active, new Map(Object.entries(last)))).toBe(expected);
  });
});

describe('following the active workspace', () => {
  let stop = () => {};
  afterEach(() => stop());

  it('selecting a workspace makes the terminal last active in it active again', () => {
    useWorkspaceStore.setState({ workspaces: ['A', 'B', 'C'].map((id) => workspaceRecord(id)), activeWorkspaceId: 'A' });
    useSessionStore.setState({ sessions, activeSessionId: 'a2' });
    stop = followActiveWorkspace();
    const select = (id: string) => {
      useWorkspaceStore.getState().setActiveWorkspace(id);
      return useSessionStore.getState().activeSessionId;
    };
    expect(select('B')).toBe('b1');
    useSessionStore.getState().setActiveSession('b2');
    expect(select('A')).toBe('a2');
    // A workspace without terminals leaves the active terminal as it is.
    expect(select('C')).toBe('a2');
    expect(select('B')).toBe('b2');
  });
});
