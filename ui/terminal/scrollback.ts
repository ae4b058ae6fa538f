// Saved terminal text: cleaning, the prompt found in it, what a capture stores in the
// terminal's record, and the "Restore" block.
import type { TerminalSession } from '../stores/sessionStore';

export const PREVIOUS_SESSION = '── Previous session ──';
export const LIVE_SESSION = '── Live session ──';
export const MAX_SCROLLBACK = 40_000;
export const MAX_PROMPT = 80;

// ESC "[", parameter bytes (digits, ";" and "?"), intermediate bytes, one final byte.
// eslint-disable-next-line no-control-regex -- matching terminal escape sequences is the point
const CONTROL_SEQUENCE = /\x1b\[[0-9;?]*[\x20-\x2f]*[\x40-\x7e]/g;

export function stripControlSequences(text: string): string {
  return text.replace(CONTROL_SEQUENCE, '');
}

function isSeparator(line: string): boolean {
  return line.includes(PREVIOUS_SESSION) || line.includes(LIVE_SESSION);
}

/** Removes control sequences and the separator lines, trims, keeps the last 40,000 chars. */
export function cleanScrollback(text: string): string {
  const lines = stripControlSequences(text)
    .split('\n')
    .filter((line) => !isSeparator(line));
  const joined = lines.join('\n').trim();
  return joined.length > MAX_SCROLLBACK ? joined.slice(joined.length - MAX_SCROLLBACK) : joined;
}

/** A terminal's buffer, row by row (0: the oldest row of its scrollback). */
export interface BufferRows {
  readonly length: number;
  /** The text of row `i`, without the blanks at its end. */
  row(i: number): string;
}

/**
 * The buffer's last rows, each ended by "\n": from the newest back until the rows read hold
 * more than `MAX_SCROLLBACK` characters that cleaning keeps (all rows when they never do).
 * Cleaning them gives what cleaning the whole buffer gives, for the reading of about 40,000
 * characters however long the scrollback is.
 */
export function scrollbackRows(buffer: BufferRows): string {
  const rows: string[] = [];
  let kept = 0;
  for (let i = buffer.length - 1; i >= 0 && kept <= MAX_SCROLLBACK; i--) {
    const row = buffer.row(i);
    rows.push(row);
    // The characters of a row that survive cleaning wherever the row stands; the cleaned
    // text holds at least their sum (it is trimmed at its ends only).
    if (!isSeparator(row)) kept += stripControlSequences(row).trim().length;
  }
  rows.reverse();
  return rows.length > 0 ? `${rows.join('\n')}\n` : '';
}

/** The first line (from the top) that, trimmed, starts with "> " and has more than 2 chars. */
export function findPrompt(text: string): string | undefined {
  for (const line of text.split('\n')) {
    const t = line.trim();
    if (t.startsWith('> ') && t.length > 2) return t.slice(2).slice(0, MAX_PROMPT);
  }
  return undefined;
}

/** The title of an agent terminal whose prompt is known. */
export function promptTitle(label: string, prompt: string): string {
  return `${label}: ${prompt.slice(0, 36)}`;
}

/** The dimmed block that "Restore" writes to the widget (display only). */
export function restoreBlock(cleaned: string): string {
  return (
    `\x1b[2m${PREVIOUS_SESSION}\r\n${cleaned.replace(/\n/g, '\r\n')}\r\n` +
    `${LIVE_SESSION}\x1b[0m\r\n`
  );
}

/** What a capture stores in the terminal's record. */
export interface CapturedText {
  previousScrollback: string;
  lastPrompt: string | undefined;
  /** The new title of an agent terminal whose prompt was found, when it differs. */
  title?: string;
}

/**
 * What capturing the widget's `text` stores for `session`, or null when the cleaned text
 * is empty (nothing is saved, an earlier saved text stays). The prompt read from the
 * agent's input line when the user ended it (the record's `lastPrompt`) wins over one
 * found in the text: agents draw their own input lines, which rarely start with "> ".
 */
export function captureOf(
  text: string,
  session: Pick<TerminalSession, 'agentType' | 'title' | 'lastPrompt'>,
  agentLabel: (agentType: string) => string,
): CapturedText | null {
  const cleaned = cleanScrollback(text);
  if (!cleaned) return null;
  const prompt = session.lastPrompt ?? findPrompt(cleaned);
  const captured: CapturedText = { previousScrollback: cleaned, lastPrompt: prompt };
  if (session.agentType && session.agentType !== 'shell' && prompt) {
    const title = promptTitle(agentLabel(session.agentType), prompt);
    if (title !== session.title) captured.title = title;
  }
  return captured;
}

/** The block "Restore" shows for a saved text, or null when nothing of it is left. */
export function restoreBlockOf(previousScrollback: string | undefined): string | null {
  const cleaned = cleanScrollback(previousScrollback ?? '');
  return cleaned ? restoreBlock(cleaned) : null;
}
