// What each agent's screen says about it: working, waiting for the user, or asking a
// yes/no question. One row per agent, so that a new version of an agent that words its
// status line differently is one row to change; the page tests replay recordings of the
// real programs through a real terminal emulator and this table.
//
// Cues are read on the screen as the terminal widget holds it (`TerminalScreen`: whole
// rows with cursor moves applied), never on the raw output, and only in the agent's
// status and footer lines: the last rows of the screen that are not input lines. An input
// line starts with the agent's input marker ("❯" Claude Code, "›" Codex, "┃" OpenCode,
// ">" the others); the echo of every earlier prompt starts with it too, so what the user
// typed ("please update the summary") is never taken for a cue. Agents that report their
// state in the terminal title (OSC 0/2) are judged on the title as well.
import type { TerminalScreen } from '../terminal/screen';

export type CueVerdict = 'busy' | 'approval' | 'waiting' | 'none';

export interface AgentCues {
  /** The agent's catalog id ('*' for the row every other agent uses). */
  agent: string;
  /** The glyph that starts the agent's input line and each echoed prompt. */
  inputMarker: string;
  /**
   * Text of an input row that is not a prompt: a hint an empty input line shows in normal
   * colours (dim hints are never read), or a status row inside the input box.
   */
  notPrompt?: RegExp;
  /** Status or footer lines that say the agent is working. */
  busy: readonly RegExp[];
  /** Lines that say it waits for the user's next prompt. */
  waiting: readonly RegExp[];
  /** Lines that ask the user a yes/no question the agent is blocked on. */
  approval: readonly RegExp[];
  /**
   * Questions an agent draws inside its input box (with the input marker as border), read
   * on the rows of the box. They outrank a waiting cue: the box stands in for the input.
   */
  approvalInInput?: readonly RegExp[];
  /** Titles that tell the state, for agents that report it there. */
  title?: { busy?: RegExp; waiting?: RegExp; approval?: RegExp };
}

/** How many non-empty rows at the bottom of the screen count as status and footer lines. */
export const STATUS_ROWS = 12;

// Cues every agent shares: an offer to interrupt, a spinner or a "Working"/"Thinking"
// status at the start of a line.
const INTERRUPTIBLE = [/\besc to interrupt\b/i, /\besc to cancel\b/i, /\bctrl\+c to interrupt\b/i];
const SPINNER = /^\s*[\u2800-\u28ff◐◓◑◒◴◷◶◵]\s+\S/;
const WORKING_STATUS = /^\s*(?:\S\s+)?(?:Working|Thinking)\b/;
const YES_NO = [/\[y\/n\]|\(y\/n\)|\[\(y\)es, \(n\)o\]/i];

// A duration as agents print it: 5s, 1m 3s, 2m 05s, 1h 2m, 7.1s, 850ms.
const DURATION = String.raw`(?:\d+h\s*)?(?:\d+m\s*)?\d+(?:\.\d+)?(?:ms|s|m)\b`;

/**
 * Claude Code's line at the end of a response: a glyph, a verb that changes every time
 * (Worked, Cooked, Crunched, Brewed, Churned, Sautéed, Baked, Cogitated, Thought, ...),
 * "for" and the time taken: matched by its shape, not by a list of verbs.
 */
export const CLAUDE_DONE_LINE = new RegExp(String.raw`^\s*\S\s+\p{Lu}[\p{Ll}\p{M}]+ for ${DURATION}`, 'u');

export const AGENT_CUES: readonly AgentCues[] = [
  {
    agent: 'claude',
    inputMarker: '❯',
    busy: [
      ...INTERRUPTIBLE,
      // The spinner line: a glyph, a verb ending in an ellipsis, maybe the elapsed time.
      /^\s*[·✢✳✶✻✽*]\s+\S[^…]*…/,
    ],
    waiting: [CLAUDE_DONE_LINE, /\? for shortcuts/, /shift\+tab to cycle/, /\bmode on\b/, /accept edits on/, /for agents/],
    approval: [/\bDo you want to\b[^?]*\?/, /\bWould you like to\b[^?]*\?/],
    title: { busy: /^\s*[◐◓◑◒\u2800-\u28ff]/, waiting: /^\s*✳/ },
  },
  {
    agent: 'codex',
    inputMarker: '›',
    // A prompt typed while Codex still starts up waits in its queue: work is coming.
    busy: [...INTERRUPTIBLE, /^\s*[•◦]\s+(?:Working|Thinking|Reconnecting)\b/, /\bQueued follow-up\b/],
    waiting: [/\? for shortcuts/, /\bctrl\+j for newline\b/, /\bWorked for \d/],
    approval: [/\bWould you like to\b[^?]*\?/, /\bAllow (?:command|Codex)\b[^?]*\?/i],
    title: { busy: /^\s*[\u2800-\u28ff]/ },
  },
  {
    agent: 'opencode',
    inputMarker: '┃',
    notPrompt: /^Ask anything|^\S+ · /,
    busy: [/\besc (?:to )?interrupt\b/i, /[■⬝]{4,}/],
    // The footer's command hint, and the response's closing line (mode · model · time).
    waiting: [/\bctrl\+p commands\b/, new RegExp(String.raw`^\s*▣\s+.+·\s*${DURATION}\s*$`)],
    approval: [/\bPermission required\b/i, /\bAllow once\b/],
    approvalInInput: [/^△\s*Permission required\b/, /^(?:\S\s+)?Allow once\b.*\bReject\b/],
  },
  {
    agent: 'gemini',
    inputMarker: '>',
    busy: [...INTERRUPTIBLE, SPINNER, WORKING_STATUS],
    waiting: [/\(\d+% context left\)/, /\bType your message\b/i],
    approval: [/\bAllow execution\b/i, /\bApply this change\?/i, /\bDo you want to proceed\?/i, ...YES_NO],
    title: { busy: /^\s*✦/, waiting: /^\s*◇/, approval: /^\s*✋/ },
  },
  {
    agent: '*',
    inputMarker: '>',
    busy: [...INTERRUPTIBLE, SPINNER, WORKING_STATUS],
    waiting: [
      /press enter|enter to send|type your message|what would you like|anything else|how can i help/i,
      /\bready\b/i,
      /\bctrl\+[a-z]\b/i,
      /shift\+tab|for agents/i,
    ],
    approval: [/\b(?:allow|approve)\b[^?]*\?/i, /\bDo you want to\b[^?]*\?/, ...YES_NO],
  },
];

/** The cue row of an agent (the shared row for agents without one of their own). */
export function cuesOf(agent: string): AgentCues {
  return AGENT_CUES.find((row) => row.agent === agent) ?? AGENT_CUES[AGENT_CUES.length - 1];
}

const BORDER = /^[│┃▌║|]\s*/;
const BORDER_END = /\s*[│┃║]\s*$/;

/** The line without leading blanks and, for a marker drawn inside a box, the box's border. */
function afterMarker(line: string, marker: string): string | null {
  let text = line.trimStart();
  if (!text.startsWith(marker)) {
    text = text.replace(BORDER, '');
    if (!text.startsWith(marker)) return null;
  }
  const rest = text.slice(marker.length);
  return rest === '' || /^\s/.test(rest) ? rest.replace(BORDER_END, '').trim() : null;
}

/** Whether a row is the agent's input line (or the echo of an earlier prompt). */
export function isInputLine(line: string, cues: AgentCues): boolean {
  return afterMarker(line, cues.inputMarker) !== null;
}

/** The status and footer lines: the last non-empty rows that are not input lines. */
export function statusLines(lines: readonly string[], cues: AgentCues, rows = STATUS_ROWS): string[] {
  const picked: string[] = [];
  for (let i = lines.length - 1; i >= 0 && picked.length < rows; i--) {
    const line = lines[i];
    if (line.trim() === '' || isInputLine(line, cues)) continue;
    picked.push(line);
  }
  return picked.reverse();
}

const anyMatch = (patterns: readonly RegExp[], lines: readonly string[]) =>
  lines.some((line) => patterns.some((p) => p.test(line)));

/**
 * What the screen says about the agent. A question outranks everything (a question's own
 * footer may offer to cancel, and it blocks the agent until answered), except that a
 * waiting footer on the screen means no question is open; a busy cue outranks a waiting
 * one (an agent's footer keeps its idle hints while it works).
 */
export function judgeScreen(screen: Pick<TerminalScreen, 'lines' | 'title'>, agent: string): CueVerdict {
  const cues = cuesOf(agent);
  const lines = statusLines(screen.lines, cues);
  const title = screen.title;
  const waitingOnScreen = anyMatch(cues.waiting, lines);
  if (cues.title?.approval?.test(title)) return 'approval';
  if (cues.approvalInInput && questionInInput(screen.lines, cues, cues.approvalInInput)) return 'approval';
  if (!waitingOnScreen && anyMatch(cues.approval, lines)) return 'approval';
  if (cues.title?.busy?.test(title) || anyMatch(cues.busy, lines)) return 'busy';
  if (waitingOnScreen || cues.title?.waiting?.test(title)) return 'waiting';
  return 'none';
}

/** Whether the last rows of the agent's input box hold one of `patterns`. */
function questionInInput(lines: readonly string[], cues: AgentCues, patterns: readonly RegExp[]): boolean {
  let end = lines.length - 1;
  while (end >= 0 && lines[end].trim() === '') end--;
  for (let row = end, seen = 0; row >= 0 && seen < STATUS_ROWS; row--, seen++) {
    const text = afterMarker(lines[row], cues.inputMarker);
    if (text && patterns.some((p) => p.test(text))) return true;
  }
  return false;
}

// A numbered choice of a menu ("❯ 1. Yes"), not a prompt.
const MENU_CHOICE = /^\d+\.\s/;

/**
 * The agent's input line as it stands now (the user has just ended it): `none` when no
 * input line is on the screen, `empty` for an empty one (or only its hint), `menu` for a
 * menu choice, else `prompt` with the typed text. The input line is the last block of rows
 * that start with the marker; its first row with typed text holds the prompt.
 */
export type InputLine = { kind: 'none' | 'empty' | 'menu' } | { kind: 'prompt'; text: string };

export function inputLineOnScreen(screen: TerminalScreen, agent: string): InputLine {
  const cues = cuesOf(agent);
  const lines = screen.lines;
  let end = lines.length - 1;
  while (end >= 0 && !isInputLine(lines[end], cues)) end--;
  if (end < 0) return { kind: 'none' };
  let start = end;
  while (start > 0 && isInputLine(lines[start - 1], cues)) start--;
  for (let row = start; row <= end; row++) {
    const typed = afterMarker(screen.typedText(row), cues.inputMarker);
    if (!typed) continue;
    if (cues.notPrompt?.test(typed)) continue;
    if (MENU_CHOICE.test(typed)) return { kind: 'menu' };
    return { kind: 'prompt', text: typed };
  }
  return { kind: 'empty' };
}

/** The prompt in the agent's input line as it stands now, or null when there is none. */
export function promptOnScreen(screen: TerminalScreen, agent: string): string | null {
  const line = inputLineOnScreen(screen, agent);
  return line.kind === 'prompt' ? line.text : null;
}
