// Every recording of a real agent (and the hand-made ones for cases the real recordings
// lack) replayed at its own pace through a real xterm.js terminal, the agent runs and the
// cue table: each response must close at the moment it really ends (plus the settle time),
// and nothing else may ever be reported as a response.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { HeadlessTerminal, loadRecording, replaySteps } from '../agents/recordings/replay.testutil';
import { useActivityStore } from '../stores/activityStore';
import { terminalAgentState, useAgentStateStore } from '../stores/agentStateStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import {
  filterOutput,
  onAgentNotice,
  openRunId,
  resetAgentRuns,
  screenChanged,
  SETTLE_MS,
  startAgentRun,
  type AgentNotice,
} from './agentRuns';

vi.mock('../bridge/ipc', () => ({
  invoke: vi.fn(),
  isDesktop: vi.fn(() => true),
}));

interface Case {
  recording: string;
  agent: string;
  /** Seconds into the recording at which each response really ends (its last output). */
  ends: number[];
  /** A response is still under way when the recording stops. */
  openAtEnd?: boolean;
  /** The last prompt read from the agent's input line. */
  prompt?: string;
  /** Seconds at which a question to the user is on the screen. */
  approvalAt?: number;
}

const CASES: Case[] = [
  { recording: 'claude-mock', agent: 'claude', ends: [125.761, 137.756], prompt: 'say hi again' },
  { recording: 'claude', agent: 'claude', ends: [191.689], prompt: 'hello' },
  { recording: 'opencode-mock', agent: 'opencode', ends: [14.763], prompt: 'hello' },
  // "Reconnecting… waiting for network" with a busy status line: this response never ends.
  { recording: 'codex', agent: 'codex', ends: [], openAtEnd: true, prompt: 'hello' },
  // First-run screens (sign-in menus, trust questions, log-in questions) are no responses.
  { recording: 'codex-firstrun', agent: 'codex', ends: [] },
  { recording: 'gemini-firstrun', agent: 'gemini', ends: [] },
  { recording: 'amp-firstrun', agent: 'amp', ends: [] },
  { recording: 'claude-firstrun', agent: 'claude', ends: [] },
  // Hand-made: spinner with elapsed time, tool-use lines, 10 s of a static busy screen, a
  // question answered with a key, a changing end-of-response verb.
  { recording: 'claude-approval', agent: 'claude', ends: [31.2], prompt: 'remove the tmp folder', approvalAt: 8.5 },
  { recording: 'codex-approval', agent: 'codex', ends: [16.4], prompt: 'please update the summary', approvalAt: 6.5 },
];

let notices: (AgentNotice & { at: number })[] = [];
let stopNotices: () => void = () => {};
let t0 = 0;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  t0 = Date.now();
  vi.mocked(invoke).mockImplementation((async (cmd: string) => (cmd === 'project_file_snapshot' ? [] : null)) as never);
  useWorkspaceStore.setState({ workspaces: [], activeWorkspaceId: null });
  useSessionStore.setState({ sessions: [], activeSessionId: null });
  useActivityStore.setState({ items: [] });
  useAgentStateStore.setState({ terminals: {} });
  useRunSignalsStore.setState(useRunSignalsStore.getInitialState(), true);
  resetAgentRuns();
  notices = [];
  stopNotices = onAgentNotice((n) => notices.push({ ...n, at: (Date.now() - t0) / 1000 }));
});

afterEach(() => {
  stopNotices();
  vi.useRealTimers();
});

/** Replays the recording in an agent terminal; calls `at` with each step's time. */
async function replay(c: Case, at: (t: number, id: string) => void = () => {}): Promise<string> {
  const ws = useWorkspaceStore.getState().createWorkspace({ name: 'Proj', path: '/srv/workspaces/repo' });
  const id = useSessionStore.getState().addSession(ws.id, undefined, undefined, { agentType: c.agent, title: 'T' }).id;
  useSessionStore.getState().setActiveSession(null);
  const term = new HeadlessTerminal();
  const recording = loadRecording(c.recording);
  for (const step of replaySteps(recording, term)) {
    const wait = t0 + step.t * 1000 - Date.now();
    if (wait > 0) await vi.advanceTimersByTimeAsync(wait);
    at(step.t, id);
    if (step.kind === 'in') {
      if (step.data.includes('\r')) await startAgentRun(id, term.screen());
      continue;
    }
    const written = term.write(filterOutput(id, step.text));
    await vi.advanceTimersByTimeAsync(0);
    await written;
    screenChanged(id, term.screen());
  }
  // Long after the recording: nothing more may close, nothing may stay half-done.
  await vi.advanceTimersByTimeAsync(60_000);
  term.dispose();
  return id;
}

describe('agent runs over recordings of the real programs', () => {
  it.each(CASES)('$recording: responses close when they really end, and only then', async (c) => {
    const id = await replay(c);
    const finished = notices.filter((n) => n.kind === 'finished');
    expect(finished.map((n) => n.at)).toHaveLength(c.ends.length);
    finished.forEach((n, i) => {
      const late = n.at - c.ends[i];
      expect(late).toBeGreaterThanOrEqual(SETTLE_MS / 1000);
      expect(late).toBeLessThan(SETTLE_MS / 1000 + 0.05);
    });
    expect(useActivityStore.getState().items.filter((i) => i.kind === 'terminal-completed')).toHaveLength(c.ends.length);
    expect(openRunId(id) !== undefined).toBe(Boolean(c.openAtEnd));
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(c.openAtEnd ? 1 : 0);
    expect(useSessionStore.getState().sessions[0].lastPrompt).toBe(c.prompt);
    if (c.prompt) expect(useSessionStore.getState().sessions[0].title).toMatch(/: /);
  });

  it.each(CASES.filter((c) => c.ends.length > 0))('$recording: working during each response, waiting and unread after it', async (c) => {
    const seen: [number, string, boolean][] = [];
    await replay(c, (t, id) => {
      const s = terminalAgentState(useAgentStateStore.getState(), id);
      seen.push([t, s.activity, s.unread]);
    });
    for (const end of c.ends) {
      // Just before the last output of the response the agent is still working...
      const during = seen.filter(([t]) => t < end && t > end - 1);
      expect(during.length).toBeGreaterThan(0);
      for (const [, activity] of during) expect(['working', 'approval']).toContain(activity);
      // ...and once the response closed it waits, unread, until the terminal is focused.
      const after = seen.find(([t]) => t > end + SETTLE_MS / 1000);
      if (after) expect(after.slice(1)).toEqual(['waiting', true]);
    }
  });

  it.each(CASES.filter((c) => c.approvalAt !== undefined))('$recording: a question is reported once, worded for the feed', async (c) => {
    const states: [number, string][] = [];
    await replay(c, (t, id) => states.push([t, terminalAgentState(useAgentStateStore.getState(), id).activity]));
    const asked = notices.filter((n) => n.kind === 'approval');
    expect(asked).toHaveLength(1);
    expect(asked[0].at).toBeCloseTo(c.approvalAt!, 0);
    const label = c.agent === 'claude' ? 'Claude Code' : 'Codex';
    expect(asked[0].title).toBe(`Proj - ${label} needs your approval`);
    expect(useActivityStore.getState().items.filter((i) => i.kind === 'needs-approval')).toHaveLength(1);
    expect(states.find(([t]) => t > c.approvalAt! + 0.2)?.[1]).toBe('approval');
  });
});
