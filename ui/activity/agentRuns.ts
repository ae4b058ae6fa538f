// Agent runs: one response of an agent in a terminal, from the prompt the user ends in the
// agent's input line until the agent waits again. Each closed run adds its items to the
// activity feed and raises the run-completion signal; the terminal's agent state (working,
// waiting, needs approval, idle) follows the runs and the agent's screen.
//
// When a run closes:
// - on a waiting cue (the agents' cue table, judged on the terminal's screen after each
//   parsed write), once no busy cue is on the screen and no output has come for
//   `SETTLE_MS` (a hidden terminal, whose output is read only every 1.5 s, waits one such
//   read longer). The after-snapshot is taken at that moment;
// - after 8 s without output, unless the screen shows the agent busy or asking a question;
// - on a completion marker in the output.
// A question on the screen (needs approval) holds the run open and is reported once.
//
// An agent that reports its own events (the hooks the app gives the agents it starts, see
// agents/agentEvents.ts) decides what its hooks cover: its prompt opens the run with the
// prompt as sent, its end of turn closes it, its questions show at once; the screen then
// only fills what its hooks do not report (an interrupted response, which no hook reports,
// closes without an item once the screen has waited `INTERRUPTED_SETTLE_MS`). One response
// gives one item however many of these signals arrive.
import type { AgentEventPayload } from '../bridge/events';
import type { ProjectFileSnapshotEntry } from '../bridge/types';
import { invoke, isDesktop } from '../bridge/ipc';
import { agentLabel, SHELL_AGENT_ID } from '../agents/catalog';
import { forgetForeground, useForegroundStore } from '../agents/foreground';
import { agentSignal, hookCoverage } from '../agents/agentEvents';
import { inputLineOnScreen, judgeScreen, type CueVerdict } from '../agents/cues';
import { terminalAgent, terminalOutputTails } from '../agents/recognition';
import { BACKGROUND_POLL_MS } from '../terminal/outputPoller';
import type { TerminalScreen } from '../terminal/screen';
import { promptTitle, stripControlSequences } from '../terminal/scrollback';
import { useActivityStore, type ActivityItemFields } from '../stores/activityStore';
import { useAgentStateStore, type AgentActivity } from '../stores/agentStateStore';
import { newId } from '../stores/ids';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { terminalFolder } from '../stores/selectors';
import { sessionById, useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useWorkspaceStore, workspaceById } from '../stores/workspaceStore';
import { extractMarkers } from './completion';

export const IDLE_CLOSE_MS = 8000;
/**
 * How long the output must stay quiet after a waiting cue before the run closes. In the
 * recordings of the real agents the longest waiting-looking screen inside a response lasts
 * 0.19 s (OpenCode, from the prompt until its busy footer is drawn), with at most 0.07 s
 * between two writes; 1 s leaves room for slower machines and networks.
 */
export const SETTLE_MS = 1000;
export const MAX_FILE_ITEMS = 25;
/**
 * How long an agent whose hooks report its end of turn must show a waiting screen, quiet,
 * before its run is taken as interrupted (Esc, Ctrl+C: no hook reports that).
 */
export const INTERRUPTED_SETTLE_MS = 3000;

interface AgentRun {
  runId: string;
  /** The prompt that started the response, as sent (when known). */
  prompt: string | null;
  rootPath: string | undefined;
  startedAt: number;
  beforeSnapshot: ProjectFileSnapshotEntry[] | null;
  hasOutput: boolean;
  counted: boolean;
  idleTimer: ReturnType<typeof setTimeout> | null;
}

interface TerminalState {
  run: AgentRun | null;
  /** The last run has closed and no line ending has opened another since. */
  completed: boolean;
  /** What the screen said at the last parsed write. */
  verdict: CueVerdict;
  /** A busy cue was seen while no run was open (a response the page did not see start). */
  sawBusy: boolean;
  /** The question on the screen has been reported. */
  approvalReported: boolean;
  settleTimer: ReturnType<typeof setTimeout> | null;
  /** The agent whose hooks report in this terminal (null: none has reported yet). */
  hooked: string | null;
  /** The agent's hooks reported a question that is not answered yet. */
  hookApproval: boolean;
  /** Output has come from the program since the page attached (not only the snapshot). */
  liveOutput: boolean;
}

/** A finished run the page saw start, or a question of an agent (desktop notifications). */
export interface AgentNotice {
  kind: 'finished' | 'approval';
  terminalId: string;
  /** The feed item's id when the feed took the item, else null. */
  itemId: string | null;
  title: string;
  durationMs?: number;
  /** Set when the agent's hook waits for the answer (`agent_event_answer`). */
  requestId?: number;
}

export type AgentNoticeListener = (notice: AgentNotice) => void;

const states = new Map<string, TerminalState>();
const listeners = new Set<AgentNoticeListener>();

function stateOf(id: string): TerminalState {
  let s = states.get(id);
  if (!s) {
    s = {
      run: null,
      completed: false,
      verdict: 'none',
      sawBusy: false,
      approvalReported: false,
      settleTimer: null,
      hooked: null,
      hookApproval: false,
      liveOutput: false,
    };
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

function labelOf(id: string): string {
  const agent = agentOf(id);
  return agent ? agentLabel(agent) : 'Agent';
}

async function snapshot(rootPath: string): Promise<ProjectFileSnapshotEntry[]> {
  if (!isDesktop()) return [];
  return invoke('project_file_snapshot', { rootPath });
}

/** Subscribes to finished runs and questions; returns the unsubscribe. */
export function onAgentNotice(listener: AgentNoticeListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function cancelSettle(state: TerminalState): void {
  if (state.settleTimer) clearTimeout(state.settleTimer);
  state.settleTimer = null;
}

/** Whether the user is looking at the terminal right now. */
function inView(terminalId: string): boolean {
  return useSessionStore.getState().activeSessionId === terminalId && document.hasFocus();
}

/** The agent state of a terminal from its run and its screen. */
function showState(terminalId: string, finished = false): void {
  const store = useAgentStateStore.getState();
  const agent = agentOf(terminalId);
  if (!agent || agent === SHELL_AGENT_ID) {
    store.setActivity(terminalId, 'idle', null);
    return;
  }
  const state = stateOf(terminalId);
  let activity: AgentActivity = 'waiting';
  if (state.verdict === 'approval' || state.hookApproval) activity = 'approval';
  else if (state.run || state.verdict === 'busy') activity = 'working';
  const current = store.terminals[terminalId];
  const unread = finished ? !inView(terminalId) : current?.activity === 'waiting' && current.unread;
  store.setActivity(terminalId, activity, agent, unread);
}

/** Whether the agent in the terminal reports `what` through its hooks. */
function hooksReport(terminalId: string, what: 'start' | 'approval' | 'finish'): boolean {
  const state = states.get(terminalId);
  const agent = agentOf(terminalId);
  return !!state?.hooked && state.hooked === agent && hookCoverage(agent)[what];
}

/**
 * Opens (or joins) the terminal's run for a line ending; resolves once the before-snapshot
 * is taken. `typed` is the line as the user typed it (null when the keys do not tell it).
 * A menu choice, or an empty line where the agent's input line is empty too, is no prompt;
 * a line sent where no input line of the agent is recognised on the screen opens a run all
 * the same (its end is then told by the cue table or the silence). The prompt becomes the
 * terminal's last prompt (and, for an agent terminal, its title). An agent whose hooks
 * report its prompts opens its runs through them.
 */
export async function startAgentRun(
  terminalId: string,
  screen: TerminalScreen | null = null,
  typed: string | null = null,
): Promise<void> {
  const agent = agentOf(terminalId);
  if (!agent || agent === SHELL_AGENT_ID) return;
  const state = stateOf(terminalId);
  useAgentStateStore.getState().markSeen(terminalId);
  if (state.run || hooksReport(terminalId, 'start')) return;
  let prompt: string | null = typed || null;
  if (screen) {
    const line = inputLineOnScreen(screen, agent);
    if (line.kind === 'menu') return;
    if (line.kind === 'empty' && !prompt) return;
    // Without an input line on the screen only a line the user typed is a prompt: a bare
    // line ending or a number picks from a menu (a sign-in, a trust question).
    if (line.kind === 'none' && (!prompt || /^\d+$/.test(prompt))) return;
    if (line.kind === 'prompt' && typed === null) prompt = line.text;
  } else if (typed === '') {
    return;
  }
  await openRun(terminalId, prompt);
}

/** Opens the terminal's run (unless one is open) with the prompt that started it, if known. */
async function openRun(terminalId: string, prompt: string | null): Promise<void> {
  const state = stateOf(terminalId);
  if (state.run) return;
  if (prompt) rememberPrompt(terminalId, prompt);
  state.completed = false;
  state.sawBusy = false;
  cancelSettle(state);
  const run: AgentRun = {
    runId: newId(),
    prompt,
    rootPath: rootPathOf(record(terminalId)),
    startedAt: Date.now(),
    beforeSnapshot: null,
    hasOutput: false,
    counted: false,
    idleTimer: null,
  };
  state.run = run;
  terminalOutputTails.clearTail(terminalId);
  showState(terminalId);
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

/** Stores the prompt as the terminal's last prompt; an agent terminal is titled after it. */
function rememberPrompt(terminalId: string, prompt: string): void {
  const session = record(terminalId);
  if (!session) return;
  const store = useSessionStore.getState();
  store.updateSessionContinuity(terminalId, { lastPrompt: prompt });
  const agent = agentOf(terminalId);
  if (agent && agent !== SHELL_AGENT_ID) {
    const title = promptTitle(agentLabel(agent), prompt);
    if (title !== session.title) store.updateSessionTitle(terminalId, title);
  }
}

/** Passes one chunk of a terminal's output; returns it without completion markers. */
export function filterOutput(terminalId: string, chunk: string): string {
  const { markers, text } = extractMarkers(chunk);
  for (const m of markers) closeRun(m.terminalId, m.runId, m.exitCode);
  terminalOutputTails.feed(terminalId, chunk);
  const state = stateOf(terminalId);
  if (chunk !== '') state.liveOutput = true;
  // Output means the agent is not quiet: a pending close waits for the next screen.
  cancelSettle(state);
  const run = state.run;
  if (!run) return text;
  if (!run.hasOutput && stripControlSequences(text).trim() !== '') run.hasOutput = true;
  // An agent whose hooks report its end of turn is never taken as finished by silence.
  if (run.hasOutput && !hooksReport(terminalId, 'finish')) {
    if (run.idleTimer) clearTimeout(run.idleTimer);
    run.idleTimer = setTimeout(() => {
      run.idleTimer = null;
      const current = states.get(terminalId);
      // A busy screen or an open question holds the run however long it is quiet.
      if (current?.run !== run || current.verdict === 'busy' || current.verdict === 'approval') return;
      terminalOutputTails.clearTail(terminalId);
      closeRun(terminalId, run.runId, 0);
    }, IDLE_CLOSE_MS);
  }
  return text;
}

/** Judges the terminal's screen after a parsed write: agent state, questions, run ends. */
export function screenChanged(terminalId: string, screen: TerminalScreen): void {
  const agent = agentOf(terminalId);
  const state = stateOf(terminalId);
  if (!agent || agent === SHELL_AGENT_ID) {
    state.verdict = 'none';
    showState(terminalId);
    return;
  }
  const verdict = judgeScreen(screen, agent);
  state.verdict = verdict;
  // A question the hooks reported stays reported until the hooks say it was answered.
  if (verdict !== 'approval' && !state.hookApproval) state.approvalReported = false;
  if (verdict !== 'waiting') cancelSettle(state);
  // Only what the program draws now counts: a busy line in the snapshot a page draws when it
  // attaches is an old one.
  if (verdict === 'busy' && !state.run && state.liveOutput) state.sawBusy = true;
  // An agent whose hooks report its questions reports each through them, with the request
  // its hook waits on; the screen only shows the state meanwhile.
  if (verdict === 'approval' && !state.approvalReported && state.run && !hooksReport(terminalId, 'approval')) {
    state.approvalReported = true;
    reportApproval(terminalId);
  }
  if (verdict === 'waiting') {
    const run = state.run;
    const hooked = hooksReport(terminalId, 'finish');
    const unseen = !run && !hooked && state.sawBusy && !state.completed && record(terminalId) !== undefined;
    if ((run?.hasOutput || unseen) && !state.settleTimer) {
      const wait = hooked ? INTERRUPTED_SETTLE_MS : SETTLE_MS;
      state.settleTimer = setTimeout(
        () => {
          state.settleTimer = null;
          if (states.get(terminalId) !== state || state.verdict !== 'waiting') return;
          if (run && state.run === run) closeRun(terminalId, run.runId, 0, hooked ? 'interrupted' : 'finished');
          else if (!run && !state.run) closeUnseenRun(terminalId);
        },
        screen.visible ? wait : wait + BACKGROUND_POLL_MS,
      );
    }
  }
  showState(terminalId);
}

/**
 * An event the agent in the terminal reported through its hook (see agents/agentEvents.ts).
 * A question the hook waits on is reported with its request id.
 */
export function agentEvent(terminalId: string, e: AgentEventPayload): void {
  const signal = agentSignal(e);
  if (signal === 'ignore') return;
  const state = stateOf(terminalId);
  state.hooked = e.agent;
  const session = record(terminalId);
  if (e.sessionId && session && session.agentSessionId !== e.sessionId) {
    useSessionStore.getState().updateSessionContinuity(terminalId, { agentSessionId: e.sessionId });
  }
  switch (signal) {
    case 'prompt':
      state.hookApproval = false;
      if (state.run) {
        if (e.prompt && state.run.prompt !== e.prompt) {
          state.run.prompt = e.prompt;
          rememberPrompt(terminalId, e.prompt);
        }
      } else {
        void openRun(terminalId, e.prompt ?? null);
      }
      break;
    case 'working':
      if (state.hookApproval) {
        state.hookApproval = false;
        state.approvalReported = false;
      }
      if (!state.run) void openRun(terminalId, null);
      break;
    case 'approval':
      state.hookApproval = true;
      if (!state.run) void openRun(terminalId, null);
      if (!state.approvalReported) {
        state.approvalReported = true;
        reportApproval(terminalId, e.requestId);
      }
      break;
    case 'finished':
      state.hookApproval = false;
      state.approvalReported = false;
      if (state.run) closeRun(terminalId, state.run.runId, 0);
      else closeUnseenRun(terminalId);
      break;
    case 'ended':
      state.hookApproval = false;
      state.hooked = null;
      if (state.run) closeRun(terminalId, state.run.runId, 0, 'interrupted');
      break;
    default:
      break;
  }
  showState(terminalId);
}

/** A response the page did not see start (a page reload while the agent worked, say). */
function closeUnseenRun(terminalId: string): void {
  const state = stateOf(terminalId);
  if (state.completed || !record(terminalId)) return;
  state.run = {
    runId: newId(),
    prompt: null,
    rootPath: rootPathOf(record(terminalId)),
    startedAt: Date.now(),
    beforeSnapshot: null,
    hasOutput: true,
    counted: false,
    idleTimer: null,
  };
  closeRun(terminalId, state.run.runId, 0);
}

/** The feed item and notification for a question the agent asks during a run. */
function reportApproval(terminalId: string, requestId?: number): void {
  const session = record(terminalId);
  if (!session) return;
  const workspace = workspaceById(useWorkspaceStore.getState(), session.workspaceId);
  const label = labelOf(terminalId);
  const workspaceName = workspace?.name ?? 'Workspace';
  const item = useActivityStore.getState().addActivity({
    kind: 'needs-approval',
    workspaceId: session.workspaceId,
    workspaceName,
    workspaceColor: workspace?.color,
    sessionId: terminalId,
    sessionTitle: session.title,
    agentLabel: label,
    rootPath: stateOf(terminalId).run?.rootPath,
    ...promptField(stateOf(terminalId).run?.prompt),
  });
  const admitted = useActivityStore.getState().items.some((i) => i.id === item.id);
  const title = `${workspaceName} - ${label} needs your approval`;
  for (const l of listeners) {
    l({ kind: 'approval', terminalId, itemId: admitted ? item.id : null, title, ...(requestId ? { requestId } : {}) });
  }
}

/** The prompt of a feed item (left out when unknown). */
function promptField(prompt: string | null | undefined): { prompt?: string } {
  return prompt ? { prompt } : {};
}

/**
 * Closes the terminal's run `runId`: `finished` adds the feed item and the notice of a
 * finished response; `interrupted` (the user stopped it, or the agent exited) claims no
 * success and adds only the items of the files it changed.
 */
export function closeRun(
  terminalId: string,
  runId: string,
  exitCode: number,
  how: 'finished' | 'interrupted' = 'finished',
): void {
  const state = states.get(terminalId);
  const run = state?.run;
  if (!state || !run || run.runId !== runId) return;
  if (run.idleTimer) clearTimeout(run.idleTimer);
  cancelSettle(state);
  state.run = null;
  state.completed = true;
  state.sawBusy = false;
  const sessions = useSessionStore.getState();
  sessions.updateSessionContinuity(terminalId, { agentStatus: 'resumable' });
  const signals = useRunSignalsStore.getState();
  if (run.counted) signals.endAgentRun();
  showState(terminalId, true);
  const session = record(terminalId);
  if (!session) return;
  const workspace = workspaceById(useWorkspaceStore.getState(), session.workspaceId);
  const label = labelOf(terminalId);
  const durationMs = Date.now() - run.startedAt;
  if (how === 'finished') signals.notifyRunCompleted(terminalId, exitCode, label);
  const common: Omit<ActivityItemFields, 'kind'> = {
    workspaceId: session.workspaceId,
    workspaceName: workspace?.name ?? 'Workspace',
    workspaceColor: workspace?.color,
    sessionId: terminalId,
    sessionTitle: session.title,
    agentLabel: label,
    rootPath: run.rootPath,
  };
  const activity = useActivityStore.getState();
  if (how === 'finished') {
    const item = activity.addActivity({
      kind: 'terminal-completed',
      ...common,
      ...promptField(run.prompt),
      durationMs,
      exitCode,
    });
    notifyFinished(terminalId, item.id, `${common.workspaceName} - ${label} finished`, durationMs, run.counted);
  }
  if (run.rootPath && run.beforeSnapshot) {
    const before = new Map(run.beforeSnapshot.map((e) => [e.path, e]));
    snapshot(run.rootPath)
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

function notifyFinished(terminalId: string, itemId: string, title: string, durationMs: number, seen: boolean): void {
  if (!seen) return;
  const admitted = useActivityStore.getState().items.some((i) => i.id === itemId);
  for (const l of listeners) l({ kind: 'finished', terminalId, itemId: admitted ? itemId : null, title, durationMs });
}

/** Drops a removed terminal's run (ending its count), tail and state, without items. */
export function forgetTerminal(terminalId: string): void {
  const state = states.get(terminalId);
  if (state) {
    cancelSettle(state);
    if (state.run?.idleTimer) clearTimeout(state.run.idleTimer);
    if (state.run?.counted) useRunSignalsStore.getState().endAgentRun();
  }
  states.delete(terminalId);
  terminalOutputTails.forget(terminalId);
  forgetForeground(terminalId);
  useAgentStateStore.getState().forget(terminalId);
}

/**
 * Shows a terminal's agent state again whenever the program in its foreground changes (an
 * agent started or exited). Returns the stop function.
 */
export function followForeground(): () => void {
  return useForegroundStore.subscribe((s, prev) => {
    for (const id of Object.keys(s.terminals)) {
      if (s.terminals[id] !== prev.terminals[id] && states.has(id)) showState(id);
    }
  });
}

/** Test helper: forgets every terminal's state. */
export function resetAgentRuns(): void {
  for (const s of states.values()) {
    cancelSettle(s);
    if (s.run?.idleTimer) clearTimeout(s.run.idleTimer);
  }
  states.clear();
}

/** The id of the terminal's open run, if any (for scripts that print a marker). */
export function openRunId(terminalId: string): string | undefined {
  return states.get(terminalId)?.run?.runId;
}

/**
 * Reads a terminal's finished response once the user looks at it: whenever the active
 * terminal changes, and when the window gets the focus back. Returns the stop function.
 */
export function followTerminalFocus(): () => void {
  const seen = () => {
    const active = useSessionStore.getState().activeSessionId;
    if (active && document.hasFocus()) useAgentStateStore.getState().markSeen(active);
  };
  const stop = useSessionStore.subscribe((s, prev) => {
    if (s.activeSessionId !== prev.activeSessionId) seen();
  });
  window.addEventListener('focus', seen);
  return () => {
    stop();
    window.removeEventListener('focus', seen);
  };
}
