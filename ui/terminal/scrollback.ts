// Saved terminal text: cleaning, the prompt found in it, and the "Restore" block.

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

/** Removes control sequences and the separator lines, trims, keeps the last 40,000 chars. */
export function cleanScrollback(text: string): string {
  const lines = stripControlSequences(text)
    .split('\n')
    .filter((line) => !line.includes(PREVIOUS_SESSION) && !line.includes(LIVE_SESSION));
  const joined = lines.join('\n').trim();
  return joined.length > MAX_SCROLLBACK ? joined.slice(joined.length - MAX_SCROLLBACK) : joined;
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
