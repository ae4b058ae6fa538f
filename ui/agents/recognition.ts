// Recognising the agent that runs in a terminal from what the terminal prints. A user who
// types `claude` into a plain shell still gets agent labels and run tracking. The output
// tail kept here is also the text the activity detection tests for finished responses.
import { stripControlSequences } from '../terminal/scrollback';
import { SHELL_AGENT_ID } from './catalog';
import { foregroundAgent } from './foreground';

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
  recognized: string | null;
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

  /** Drops everything kept for a removed terminal. */
  forget(terminalId: string): void {
    this.states.delete(terminalId);
  }
}

/** The tails of the page's terminals. */
export const terminalOutputTails = new TerminalOutputTails();

/**
 * The agent of a terminal. When the program in the terminal's foreground is known
 * (`foreground`: an agent's id, or null for none), it alone decides: a shell whose output
 * names agents is no agent, and an agent that has exited is forgotten. Without that knowledge: the record's `agentType` unless that is
 * missing or the plain shell, else the agent recognised from its output, else none.
 */
export function terminalAgent(
  terminalId: string,
  agentType: string | undefined,
  tails: TerminalOutputTails = terminalOutputTails,
  foreground: string | null | undefined = foregroundAgent(terminalId),
): string | undefined {
  if (foreground === null) return undefined;
  if (foreground !== undefined) return foreground;
  if (agentType && agentType !== SHELL_AGENT_ID) return agentType;
  return tails.recognized(terminalId) ?? undefined;
}
