// Agent runs: one response of an agent in a terminal, from the line the user ends until
// the output shows the agent waiting again, 8 s of silence, or a completion marker. Each
// closed run adds its items to the activity feed and raises the run-completion signal.
import type { ProjectFileSnapshotEntry } from '../bridge/types';
import { invoke, isDesktop } from '../bridge/ipc';
import { agentLabel } from '../agents/catalog';
import { terminalAgent, terminalOutputTails } from '../agents/recognition';
import { stripControlSequences } from '../terminal/scrollback';
import { useActivityStore } from '../stores/activityStore';
import { newId } from '../stores/ids';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { terminalFolder } from '../stores/selectors';
import { sessionById, useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useWorkspaceStore, workspaceById } from '../stores/workspaceStore';
import { extractMarkers, responseCompleted } from './completion';

export const IDLE_CLOSE_MS = 8000;
export const MAX_FILE_ITEMS = 25;

interface AgentRun {
  runId: string;
  rootPath: string | undefined;
  startedAt: number;
  beforeSnapshot: ProjectFileSnapshotEntry[] | null;
  hasOutput: boolean;
  counted: boolean;
  idleTimer: ReturnType<typeof setTimeout> | null;
}

interface TerminalState {
  run: AgentRun | null;
  completed: boolean;
}

/** Called once per closed run that the page saw start (desktop notifications). */
export type RunClosedListener = (info: { terminalId: string; itemId: string | null; title: string; durationMs: number }) => void;

const states = new Map<string, TerminalState>();
const closedListeners = new Set<RunClosedListener>();

function stateOf(id: string): TerminalState {
  let s = states.get(id);
  if (!s) {
    s = { run: null, completed: false };
    states.set(id, s);
  }
  return s;
}

function record(id: string): TerminalSession | undefined {
  return sessionById(useSessionStore.getState(), id);
}

/** A run works on its terminal's folder. */
function rootPathOf(session: TerminalSession | undefined): string | undefined {
  return (session && terminalFolder(session, useWorkspaceStore.getState())) ?? undefined;
}

function agentOf(id: string): string | undefined {
  return terminalAgent(id, record(id)?.agentType);
}

async function snapshot(rootPath: string): Promise<ProjectFileSnapshotEntry[]> {
  if (!isDesktop()) return [];
  return invoke('project_file_snapshot', { rootPath });
}

export function onRunClosed(listener: RunClosedListener): () => void {
  closedListeners.add(listener);
  return () => closedListeners.delete(listener);
}

/** Opens (or joins) the terminal's run; resolves once the before-snapshot is taken. */
export async function startAgentRun(terminalId: string): Promise<void> {
  const agent = agentOf(terminalId);
  if (!agent || agent === 'shell') return;
  const state = stateOf(terminalId);
  if (state.run) return;
  state.completed = false;
  const run: AgentRun = {
    runId: newId(),
    rootPath: rootPathOf(record(terminalId)),
    startedAt: Date.now(),
    beforeSnapshot: null,
    hasOutput: false,
    counted: false,
    idleTimer: null,
  };
  state.run = run;
  terminalOutputTails.clearTail(terminalId);
  let before: ProjectFileSnapshotEntry[] | null = null;
  if (run.rootPath) {
    try {
      before = await snapshot(run.rootPath);
    } catch {
      before = null;
    }
  }
  if (states.get(terminalId)?.run !== run) return; // closed while the snapshot was taken
  run.beforeSnapshot = before;
  run.hasOutput = false;
  run.counted = true;
  useRunSignalsStore.getState().beginAgentRun();
}

/** Passes one chunk of a terminal's output; returns it without completion markers. */
export function filterOutput(terminalId: string, chunk: string): string {
  const { markers, text } = extractMarkers(chunk);
  for (const m of markers) closeRun(m.terminalId, m.runId, m.exitCode);
  terminalOutputTails.feed(terminalId, chunk);
  const state = stateOf(terminalId);
  if (state.run && !state.run.hasOutput && stripControlSequences(chunk).trim() !== '') state.run.hasOutput = true;
  if (responseCompleted(terminalOutputTails.tail(terminalId), agentOf(terminalId))) {
    terminalOutputTails.clearTail(terminalId);
    if (state.run) {
      closeRun(terminalId, state.run.runId, 0);
    } else if (record(terminalId) && !state.completed) {
      // A response the page did not see start (for example typed before a reload).
      const session = record(terminalId);
      state.run = {
        runId: newId(),
        rootPath: rootPathOf(session),
        startedAt: Date.now(),
        beforeSnapshot: null,
        hasOutput: true,
        counted: false,
        idleTimer: null,
      };
      closeRun(terminalId, state.run.runId, 0);
    }
  } else if (state.run?.hasOutput) {
    const run = state.run;
    if (run.idleTimer) clearTimeout(run.idleTimer);
    run.idleTimer = setTimeout(() => {
      if (states.get(terminalId)?.run === run && run.hasOutput) {
        terminalOutputTails.clearTail(terminalId);
        closeRun(terminalId, run.runId, 0);
      }
    }, IDLE_CLOSE_MS);
  }
  return text;
}

export function closeRun(terminalId: string, runId: string, exitCode: number): void {
  const state = states.get(terminalId);
  const run = state?.run;
  if (!state || !run || run.runId !== runId) return;
  if (run.idleTimer) clearTimeout(run.idleTimer);
  state.run = null;
  state.completed = true;
  const sessions = useSessionStore.getState();
  sessions.updateSessionContinuity(terminalId, { agentStatus: 'resumable' });
  const activity = useActivityStore.getState();
  const signals = useRunSignalsStore.getState();
  if (run.counted) signals.endAgentRun();
  const session = record(terminalId);
  if (!session) return;
  const workspace = workspaceById(useWorkspaceStore.getState(), session.workspaceId);
  const agent = agentOf(terminalId);
  const label = agent ? agentLabel(agent) : 'Agent';
  const durationMs = Date.now() - run.startedAt;
  signals.notifyRunCompleted(terminalId, exitCode, label);
  const common = {
    workspaceId: session.workspaceId,
    workspaceName: workspace?.name ?? 'Workspace',
    workspaceColor: workspace?.color,
    sessionId: terminalId,
    sessionTitle: session.title,
    agentLabel: label,
    rootPath: run.rootPath,
  };
  const item = activity.addActivity({ kind: 'terminal-completed', ...common, durationMs, exitCode });
  if (run.counted) {
    const admitted = useActivityStore.getState().items.some((i) => i.id === item.id);
    const title = `${common.workspaceName} - ${label} finished`;
    for (const l of closedListeners) l({ terminalId, itemId: admitted ? item.id : null, title, durationMs });
  }
  if (run.rootPath && run.beforeSnapshot) {
    const before = new Map(run.beforeSnapshot.map((e) => [e.path, e]));
    const rootPath = run.rootPath;
    snapshot(rootPath)
      .then((after) => {
        const generated = after.filter((e) => !before.has(e.path));
        const modified = after.filter((e) => {
          const b = before.get(e.path);
          return b !== undefined && (b.size !== e.size || b.modifiedMs !== e.modifiedMs);
        });
        const files = [
          ...generated.map((e) => ['file-generated', e] as const),
          ...modified.map((e) => ['file-modified', e] as const),
        ].slice(0, MAX_FILE_ITEMS);
        const store = useActivityStore.getState();
        for (const [kind, e] of files) store.addActivity({ kind, ...common, relativePath: e.path });
      })
      .catch(() => {});
  }
}

/** Drops a removed terminal's run (ending its count) and its tail, without items. */
export function forgetTerminal(terminalId: string): void {
  const state = states.get(terminalId);
  if (state?.run) {
    if (state.run.idleTimer) clearTimeout(state.run.idleTimer);
    if (state.run.counted) useRunSignalsStore.getState().endAgentRun();
  }
  states.delete(terminalId);
  terminalOutputTails.forget(terminalId);
}

/** Test helper: forgets every terminal's state. */
export function resetAgentRuns(): void {
  for (const s of states.values()) if (s.run?.idleTimer) clearTimeout(s.run.idleTimer);
  states.clear();
}

/** The id of the terminal's open run, if any (for scripts that print a marker). */
export function openRunId(terminalId: string): string | undefined {
  return states.get(terminalId)?.run?.runId;
}
