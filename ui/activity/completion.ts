// The completion marker: a line that whatever runs in a terminal may print to close the
// terminal's open agent run explicitly; it is never drawn.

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
