// What the result banner and the progress strip show of Git's output: both streams, each
// as the terminal would have left it. Git redraws its progress lines with carriage
// returns ("Receiving objects:  45%\r...100%"); of such a line only its last state stays.
import type { OperationResult } from '../bridge/types';

/** The text as it would stand on a terminal: each line's text after its last carriage return. */
export function settledLines(text: string): string {
  const out: string[] = [];
  for (const line of text.split('\n')) {
    const body = line.endsWith('\r') ? line.slice(0, -1) : line;
    const shown = body.slice(body.lastIndexOf('\r') + 1).trimEnd();
    // Blank lines left by the redraws collapse into one.
    if (shown === '' && (out.length === 0 || out[out.length - 1] === '')) continue;
    out.push(shown);
  }
  return out.join('\n').trim();
}

export const COMPLETED_TEXT = 'Git operation completed.';

/**
 * The banner text of a result: what Git printed on standard output, then on standard
 * error (a merge or pull reports its conflicts on standard output, its failure on
 * standard error), or "Git operation completed." when it printed nothing.
 */
export function resultText(result: Pick<OperationResult, 'stdout' | 'stderr'>): string {
  const parts = [settledLines(result.stdout), settledLines(result.stderr)].filter((t) => t !== '');
  return parts.length === 0 ? COMPLETED_TEXT : parts.join('\n\n');
}

/** Appends a piece of output to the text gathered so far, keeping at most `limit` characters. */
export function appendOutput(gathered: string, piece: string, limit = 16_384): string {
  const text = gathered + piece;
  return text.length > limit ? text.slice(text.length - limit) : text;
}
