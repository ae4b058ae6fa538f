// Whether an agent's output shows it waiting for the user again after a response.
import { collapseWhitespace } from '../agents/recognition';

const CLAUDE_THOUGHT = /\b(baked|cogitated|thought) for \d+s/i;
const CLAUDE_FOOTER = /accept edits on|shift\+tab to cycle|for agents/i;
const WAITING_CUES =
  /press enter|enter to send|type your message|what would you like|anything else|how can i help|ready|esc to interrupt|ctrl\+[a-z]|shift\+tab|for agents/i;
const RESULT_WORDS =
  /completed|finished|done|successfully|all set|created|updated|modified|wrote|applied|summary|token/i;

/** The completion test on a terminal's output tail for its agent. */
export function responseCompleted(tail: string, agent: string | undefined): boolean {
  if (!agent || agent === 'shell') return false;
  const text = collapseWhitespace(tail);
  if (agent === 'claude') return CLAUDE_THOUGHT.test(text) && CLAUDE_FOOTER.test(text);
  return WAITING_CUES.test(text) && RESULT_WORDS.test(text);
}

export interface CompletionMarker {
  terminalId: string;
  runId: string;
  exitCode: number;
}

// A completion marker line with the optional CR and LF before and after it.
const MARKER = /\r?\n?__KELVRA_ACTIVITY_DONE__:([0-9a-f-]+):([0-9a-f-]+):(\d+)\r?\n?/g;

/** The markers of a chunk, in order, and the chunk without them. */
export function extractMarkers(chunk: string): { markers: CompletionMarker[]; text: string } {
  // Nearly every chunk has none; a plain search is far cheaper than the pattern.
  if (!chunk.includes('__KELVRA_ACTIVITY_DONE__')) return { markers: [], text: chunk };
  const markers: CompletionMarker[] = [];
  const text = chunk.replace(MARKER, (_m, terminalId: string, runId: string, code: string) => {
    markers.push({ terminalId, runId, exitCode: Number(code) });
    return '';
  });
  return { markers, text };
}
