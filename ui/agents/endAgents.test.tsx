import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { useConfirmStore } from '../components/confirmStore';
import { useAgentStateStore } from '../stores/agentStateStore';
import { useSessionStore } from '../stores/sessionStore';
import { endQuestion, endTerminalsAsked, workingTerminals } from './endAgents';

describe('the question before ending terminals', () => {
  it.each([
    [[], null],
    [[{ agent: 'Claude Code', title: 'Terminal 2' }], 'Claude Code is still working in Terminal 2. End it?'],
    [
      [
        { agent: 'Claude Code', title: 'Terminal 2' },
        { agent: 'Codex', title: 'Terminal 3' },
      ],
      'Claude Code is still working in Terminal 2.\nCodex is still working in Terminal 3. End them?',
    ],
  ])('for %j asks %j', (working, question) => {
    expect(endQuestion(working)).toBe(question);
  });
});

describe('ending terminals', () => {
  const session = (id: string, title: string) => ({ id, workspaceId: 'w', title, createdAt: '' });

  beforeEach(() => {
    useSessionStore.setState({ sessions: [session('a', 'Terminal 1'), session('b', 'Terminal 2'), session('c', 'Terminal 3')] });
    useAgentStateStore.setState({ terminals: {} });
    useConfirmStore.setState({ request: null });
    render(<ConfirmDialog />);
  });
  afterEach(cleanup);

  it('names only the terminals whose agent is working', () => {
    const agents = useAgentStateStore.getState();
    agents.setActivity('b', 'working', 'claude');
    agents.setActivity('c', 'waiting', 'codex', true);
    expect(workingTerminals(['a', 'b', 'c'])).toEqual([{ agent: 'Claude Code', title: 'Terminal 2' }]);
  });

  it('ends at once, without a question, when no agent works', () => {
    useAgentStateStore.getState().setActivity('a', 'waiting', 'claude', true);
    const end = vi.fn();
    void endTerminalsAsked(['a', 'c'], end);
    expect(end).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['End', 1, 'working'],
    ['Cancel', 0, 'working'],
    // A question open is a response in the middle.
    ['End', 1, 'approval'],
    ['Cancel', 0, 'approval'],
  ] as const)('asks when an agent works and ends on %s: %i (%s)', async (button, ends, activity) => {
    useAgentStateStore.getState().setActivity('b', activity, 'claude');
    const end = vi.fn();
    let done: Promise<void> = Promise.resolve();
    act(() => {
      done = endTerminalsAsked(['a', 'b'], end);
    });
    expect(screen.getByRole('dialog').textContent).toContain('Claude Code is still working in Terminal 2. End it?');
    expect(end).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: button }));
      await done;
    });
    expect(end).toHaveBeenCalledTimes(ends);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
