// Recognising the agent that runs in a terminal. The backend tells what runs in the
// terminal's foreground (its process group and command line, matched against the agent
// catalog): an agent counts only while one runs there, so a shell that prints an agent's
// name is no agent, and a terminal whose agent has exited is a plain shell again. A user who
// types `claude` into a plain shell still gets agent labels and run tracking. The output
// tail kept here is also the text the activity detection tests for finished responses.
import type { ForegroundProcess } from '../bridge/types';
import { stripControlSequences } from '../terminal/scrollback';
import { SHELL_AGENT_ID } from './catalog';

/** How much of a terminal's recent output (control sequences removed) is kept. */
export const OUTPUT_TAIL_LIMIT = 6000;

/** The last `limit` characters of `text`, never starting inside a surrogate pair. */
function lastChars(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let start = text.length - limit;
  const code = text.charCodeAt(start);
  if (code >= 0xdc00 && code <= 0xdfff) start += 1;
  return text.slice(start);
}

/** The tail after a new raw chunk: control sequences removed, at most 6,000 characters. */
export function appendToTail(tail: string, chunk: string): string {
  // Of a long chunk only its end can reach the tail: strip a generous suffix first (a flood
  // hands over megabytes at once). A sequence cut at the suffix's start leaves at most a
  // few stray characters at its beginning, far before the part that is kept; when the
  // suffix is mostly control sequences the whole chunk is stripped instead.
  if (chunk.length > SUFFIX_CHARS) {
    const visible = stripControlSequences(lastChars(chunk, SUFFIX_CHARS));
    if (visible.length >= 2 * OUTPUT_TAIL_LIMIT) return lastChars(visible, OUTPUT_TAIL_LIMIT);
  }
  return lastChars(tail + stripControlSequences(chunk), OUTPUT_TAIL_LIMIT);
}

const SUFFIX_CHARS = 8 * OUTPUT_TAIL_LIMIT;

/** Runs of white space collapsed to one blank (the form every pattern is tested on). */
export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, ' ');
}

// Tested in this order; the first match wins (Claude Code's footer may mention Gemini).
const AGENT_PATTERNS: readonly (readonly [RegExp, string])[] = [
  [/Claude Code v|accept edits on|shift\+tab to cycle|for agents/i, 'claude'],
  [/\bOpenCode\b|\bopencode\b/i, 'opencode'],
  [/\bCodex\b|OpenAI Codex/i, 'codex'],
  [/\bGemini\b/i, 'gemini'],
  [/Cursor Agent/i, 'cursor-agent'],
  [/\bAmp\b/i, 'amp'],
  [/Antigravity|\bagy\b/i, 'agy'],
];

/** The agent that an output tail shows, or null when no pattern matches. */
export function recognizeAgent(tail: string): string | null {
  const text = collapseWhitespace(tail);
  for (const [pattern, id] of AGENT_PATTERNS) if (pattern.test(text)) return id;
  return null;
}

interface TerminalOutputState {
  tail: string;
  /** Recognised from the output; stands in only while the foreground is unknown. */
  recognized: string | null;
  /** What runs in front: a job, null for the shell itself, undefined while not yet known. */
  foreground?: ForegroundProcess | null;
}

/**
 * Per-terminal output tails and recognised agents, in memory only (never written to the
 * terminal record). The terminal view feeds every chunk it reads; the activity detection
 * reads and clears the same tail.
 */
export class TerminalOutputTails {
  private readonly states = new Map<string, TerminalOutputState>();

  private stateOf(terminalId: string): TerminalOutputState {
    let state = this.states.get(terminalId);
    if (!state) {
      state = { tail: '', recognized: null };
      this.states.set(terminalId, state);
    }
    return state;
  }

  /**
   * Appends a raw chunk to the terminal's tail and recognises the agent from the new tail.
   * A match replaces the earlier agent; no match keeps it. Returns the recognised agent.
   */
  feed(terminalId: string, chunk: string): string | null {
    const state = this.stateOf(terminalId);
    state.tail = appendToTail(state.tail, chunk);
    state.recognized = recognizeAgent(state.tail) ?? state.recognized;
    return state.recognized;
  }

  /** The terminal's current tail (control sequences removed). */
  tail(terminalId: string): string {
    return this.states.get(terminalId)?.tail ?? '';
  }

  /** Empties the tail; the recognised agent stays. */
  clearTail(terminalId: string): void {
    const state = this.states.get(terminalId);
    if (state) state.tail = '';
  }

  recognized(terminalId: string): string | null {
    return this.states.get(terminalId)?.recognized ?? null;
  }

  /** Records what runs in the terminal's foreground (null: its shell waits at the prompt). */
  setForeground(terminalId: string, foreground: ForegroundProcess | null): void {
    this.stateOf(terminalId).foreground = foreground;
  }

  /** What runs in the terminal's foreground; undefined while the backend has not said. */
  foreground(terminalId: string): ForegroundProcess | null | undefined {
    return this.states.get(terminalId)?.foreground;
  }

  /** Drops everything kept for a removed terminal. */
  forget(terminalId: string): void {
    this.states.delete(terminalId);
  }
}

/** The tails of the page's terminals. */
export const terminalOutputTails = new TerminalOutputTails();

/**
 * The agent running in a terminal now. Once the foreground is known: the catalog's agent of
 * the job in front; for a job the catalog cannot place (a launcher it does not know), the
 * record's own agent; none while the shell itself is in front. While the foreground is not
 * known yet: the record's `agentType` unless that is missing or the plain shell, else the
 * agent recognised from the output, else none.
 */
export function terminalAgent(
  terminalId: string,
  agentType: string | undefined,
  tails: TerminalOutputTails = terminalOutputTails,
): string | undefined {
  const ownAgent = agentType && agentType !== SHELL_AGENT_ID ? agentType : undefined;
  const foreground = tails.foreground(terminalId);
  if (foreground === null) return undefined;
  if (foreground !== undefined) return foreground.agentType ?? ownAgent;
  return ownAgent ?? tails.recognized(terminalId) ?? undefined;
}
