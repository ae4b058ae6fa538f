// Named timings of the review panel's steps, as performance measures ("review:…"), so that
// the review benchmark can say where the time of showing a file goes. Only the last
// measure of each name is kept.

function record(name: string, start: number): void {
  if (typeof performance.measure !== 'function') return;
  performance.clearMeasures(name);
  performance.measure(name, { start, end: performance.now() });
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
