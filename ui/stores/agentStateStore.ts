// What the agent in each terminal is doing, for every view that shows it at a glance
// (pane headers, tabs, workspace rows) and for questions before a terminal is ended.
// In memory only, for one page run; the activity detection (agentRuns) is its only writer.
//
// One entry per terminal that has one; a terminal without an entry is an idle shell.
//
// - `working`: an agent in the terminal is busy with a response (a busy cue is on its
//   screen, or a response the page saw start has not ended yet).
// - `waiting`: an agent waits for the user's next prompt. `unread` is true after a
//   response finished while the user was not looking at that terminal, and stays true
//   until the terminal gets the focus (`markSeen`).
// - `approval`: an agent asks the user a yes/no question (to run a command, to edit a
//   file) and is blocked until answered. It counts as waiting, and as the most urgent state.
// - `idle`: no agent runs in the terminal (a plain shell, or the agent has exited).
//
// Selectors (pure functions beside the store, with the views' hooks built on them):
// `terminalAgentState` for one terminal, `workspaceAgentSummary` for a workspace's most
// urgent state and its number of terminals that wait for the user (`approval`, or
// `waiting` with `unread`), `isAgentWorking` for "is something still running here?"
// (working, or a question open) before a terminal or workspace is ended.
import { useMemo } from 'react';
import { create } from 'zustand';
import { sessionsOfWorkspace, useSessionStore } from './sessionStore';

export type AgentActivity = 'idle' | 'working' | 'waiting' | 'approval';

export interface TerminalAgentState {
  activity: AgentActivity;
  /** The agent's id (catalog id, e.g. "claude"); null for a plain shell. */
  agent: string | null;
  /** A finished response the user has not looked at yet (only with `waiting`). */
  unread: boolean;
  /** When `activity` last changed (epoch milliseconds). */
  since: number;
}

export const IDLE_TERMINAL: TerminalAgentState = Object.freeze({ activity: 'idle', agent: null, unread: false, since: 0 });

export interface AgentStateStore {
  terminals: Readonly<Record<string, TerminalAgentState>>;
  /** Sets a terminal's activity and agent; `unread` applies to `waiting` only. */
  setActivity(terminalId: string, activity: AgentActivity, agent: string | null, unread?: boolean): void;
  /** The user has looked at the terminal: its finished response is read. */
  markSeen(terminalId: string): void;
  /** Drops a removed terminal. */
  forget(terminalId: string): void;
}

export const useAgentStateStore = create<AgentStateStore>()((set, get) => ({
  terminals: {},

  setActivity(terminalId, activity, agent, unread = false) {
    const current = get().terminals[terminalId] ?? IDLE_TERMINAL;
    const next: TerminalAgentState = {
      activity,
      agent: activity === 'idle' ? null : agent,
      unread: activity === 'waiting' && unread,
      since: current.activity === activity ? current.since : Date.now(),
    };
    if (current.activity === next.activity && current.agent === next.agent && current.unread === next.unread) return;
    set({ terminals: { ...get().terminals, [terminalId]: next } });
  },

  markSeen(terminalId) {
    const current = get().terminals[terminalId];
    if (!current?.unread) return;
    set({ terminals: { ...get().terminals, [terminalId]: { ...current, unread: false } } });
  },

  forget(terminalId) {
    if (!(terminalId in get().terminals)) return;
    const terminals = { ...get().terminals };
    delete terminals[terminalId];
    set({ terminals });
  },
}));

/** The state of one terminal (an idle shell when nothing is known). */
export function terminalAgentState(state: Pick<AgentStateStore, 'terminals'>, terminalId: string): TerminalAgentState {
  return state.terminals[terminalId] ?? IDLE_TERMINAL;
}

/** Whether the terminal waits for the user: a question, or a finished response not yet seen. */
export function needsUser(s: TerminalAgentState): boolean {
  return s.activity === 'approval' || (s.activity === 'waiting' && s.unread);
}

/**
 * Urgency, highest first: a question, an unseen finished response, a working agent, an
 * agent waiting with nothing new, an idle shell.
 */
export function urgency(s: TerminalAgentState): number {
  if (s.activity === 'approval') return 4;
  if (s.activity === 'waiting' && s.unread) return 3;
  if (s.activity === 'working') return 2;
  if (s.activity === 'waiting') return 1;
  return 0;
}

export interface WorkspaceAgentSummary {
  /** The most urgent state among the workspace's terminals (an idle shell when none). */
  state: TerminalAgentState;
  /** How many of its terminals wait for the user (`needsUser`). */
  waitingCount: number;
  /** How many of its terminals have a working agent. */
  workingCount: number;
}

/** The summary of the terminals `terminalIds` (a workspace's, in any order). */
export function workspaceAgentSummary(
  state: Pick<AgentStateStore, 'terminals'>,
  terminalIds: readonly string[],
): WorkspaceAgentSummary {
  let top: TerminalAgentState = IDLE_TERMINAL;
  let waitingCount = 0;
  let workingCount = 0;
  for (const id of terminalIds) {
    const s = terminalAgentState(state, id);
    if (needsUser(s)) waitingCount++;
    if (s.activity === 'working') workingCount++;
    if (urgency(s) > urgency(top)) top = s;
  }
  return { state: top, waitingCount, workingCount };
}

/**
 * Whether an agent is in the middle of a response in the terminal (ending it would cut the
 * response short): working, or waiting on the user's answer to its question.
 */
export function isAgentWorking(state: Pick<AgentStateStore, 'terminals'>, terminalId: string): boolean {
  const activity = terminalAgentState(state, terminalId).activity;
  return activity === 'working' || activity === 'approval';
}

/** One terminal's state, for a view. */
export function useTerminalAgentState(terminalId: string): TerminalAgentState {
  return useAgentStateStore((s) => terminalAgentState(s, terminalId));
}

/** The summary of a workspace's terminals, for a view (recomputed when either store changes). */
export function useWorkspaceAgentSummary(workspaceId: string): WorkspaceAgentSummary {
  const terminals = useAgentStateStore((s) => s.terminals);
  const sessions = useSessionStore((s) => s.sessions);
  return useMemo(
    () => workspaceAgentSummary({ terminals }, sessionsOfWorkspace({ sessions }, workspaceId).map((t) => t.id)),
    [terminals, sessions, workspaceId],
  );
}
