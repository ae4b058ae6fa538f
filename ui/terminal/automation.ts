// Helpers of the page's automation handle (benchmarks) that need no terminal instance.
import { Terminal } from '@xterm/xterm';

/**
 * xterm.js's parse rate in this page's engine: a widget that is never opened (so it never
 * draws) is fed `block` `times` times in 1 MiB batches; resolves to the milliseconds taken.
 */
export async function parseOnly(block: string, times: number, cols: number, rows: number, scrollback: number): Promise<number> {
  const term = new Terminal({ cols, rows, scrollback, allowProposedApi: true });
  const perBatch = Math.max(1, Math.floor((1024 * 1024) / block.length));
  const t0 = performance.now();
  for (let i = 0; i < times; i += perBatch) {
    const n = Math.min(perBatch, times - i);
    await new Promise<void>((resolve) => {
      for (let j = 0; j < n; j++) term.write(block, j === n - 1 ? resolve : undefined);
    });
  }
  const ms = performance.now() - t0;
  term.dispose();
  return ms;
}
