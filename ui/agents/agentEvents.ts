// What an agent's own events (reported by the hooks the app gives each agent it starts in a
// terminal) say about the agent: one row per agent and event, beside the cue table that
// reads the same states from the screen. Where an agent's hooks report a state, they decide
// it; the screen cues fill only what the hooks of that agent do not report.
import type { AgentEventPayload } from '../bridge/events';

/**
 * - `prompt`: the user sent a prompt; a response starts.
 * - `working`: the agent works (a tool runs, a subagent ends: the response goes on).
 * - `approval`: the agent asks the user (a permission question, its own question tool).
 * - `finished`: the agent ended its turn and waits for the next prompt.
 * - `ended`: the agent exited.
 * - `session`: the conversation's id is known (nothing else changes).
 * - `ignore`: nothing to act on.
 */
export type AgentSignal = 'prompt' | 'working' | 'approval' | 'finished' | 'ended' | 'session' | 'ignore';

interface EventRow {
  agent: string;
  event: string;
  signal: AgentSignal | ((e: AgentEventPayload) => AgentSignal);
}

// Tools through which an agent asks the user a question of its own.
const QUESTION_TOOLS = new Set(['AskUserQuestion']);

export const AGENT_EVENTS: readonly EventRow[] = [
  { agent: 'claude', event: 'SessionStart', signal: 'session' },
  { agent: 'claude', event: 'UserPromptSubmit', signal: 'prompt' },
  { agent: 'claude', event: 'PreToolUse', signal: (e) => (e.tool && QUESTION_TOOLS.has(e.tool) ? 'approval' : 'working') },
  { agent: 'claude', event: 'PermissionRequest', signal: 'approval' },
  // "Claude needs your permission to use Bash" comes beside PermissionRequest; an idle
  // reminder ("Claude is waiting for your input") is not a new state.
  { agent: 'claude', event: 'Notification', signal: (e) => (e.kind === 'permission_prompt' ? 'approval' : 'ignore') },
  { agent: 'claude', event: 'Stop', signal: 'finished' },
  // A subagent's end is not the end of the turn.
  { agent: 'claude', event: 'SubagentStop', signal: 'working' },
  { agent: 'claude', event: 'SessionEnd', signal: 'ended' },
  { agent: 'codex', event: 'notify', signal: (e) => (e.kind === undefined || e.kind === 'agent-turn-complete' ? 'finished' : 'ignore') },
];

/** The states an agent's hooks report (the screen judges the rest). */
export interface HookCoverage {
  /** The start of a response (with the prompt as sent). */
  start: boolean;
  /** Questions to the user. */
  approval: boolean;
  /** The end of a turn. */
  finish: boolean;
}

const COVERAGE: Readonly<Record<string, HookCoverage>> = {
  claude: { start: true, approval: true, finish: true },
  codex: { start: false, approval: false, finish: true },
};

const NONE: HookCoverage = Object.freeze({ start: false, approval: false, finish: false });

export function hookCoverage(agent: string): HookCoverage {
  return COVERAGE[agent] ?? NONE;
}

/** What an event means; `ignore` for an event no row names. */
export function agentSignal(e: AgentEventPayload): AgentSignal {
  const row = AGENT_EVENTS.find((r) => r.agent === e.agent && r.event === e.event);
  if (!row) return 'ignore';
  return typeof row.signal === 'function' ? row.signal(e) : row.signal;
}
