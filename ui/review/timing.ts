// Named timings of the review panel's steps, as performance measures ("review:…"), so that
// the review benchmark can say where the time of showing a file goes. Only the last
// measure of each name is kept.

// When each named step last ended.
const ends = new Map<string, number>();

function record(name: string, start: number): void {
  const end = performance.now();
  ends.set(name, end);
  if (typeof performance.measure !== 'function') return;
  performance.clearMeasures(name);
  performance.measure(name, { start, end });
}

/** Runs `run` and records how long it took under `name`. */
export function measured<T>(name: string, run: () => T): T {
  const start = performance.now();
  try {
    return run();
  } finally {
    record(name, start);
  }
}

/** Awaits `run` and records how long it took under `name`. */
export async function measuredAsync<T>(name: string, run: () => Promise<T>): Promise<T> {
  const start = performance.now();
  try {
    return await run();
  } finally {
    record(name, start);
  }
}

/** Records the time since the step `after` last ended under `name`. */
export function measuredSince(name: string, after: string): void {
  const start = ends.get(after);
  if (start !== undefined) record(name, start);
}
