// Cold start to first paint of the main page, and memory (RSS and PSS of all app
// processes) with the main window idle. Usage: node bench/startup.mjs APP [RUNS]
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { median, tempHome, treeMemory, withDisplay } from './lib.mjs';

const app = process.argv[2] ?? 'build/kelvra-workspace';
const runs = Number(process.argv[3] ?? 5);

function startOnce() {
  return new Promise((resolve, reject) => {
    const home = tempHome();
    const child = spawn(app, [], {
      env: { ...process.env, KELVRA_STARTUP_PROBE: '1', XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let err = '';
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`no first paint within 30 s\n${err}`));
    }, 30_000);
    child.stderr.on('data', (d) => {
      err += String(d);
      const m = /first-paint-ms: ([\d.]+)/.exec(err);
      if (m) {
        clearTimeout(timer);
        // Let the idle window settle before measuring memory.
        setTimeout(() => {
          const mem = treeMemory(child.pid);
          child.kill();
          resolve({ firstPaintMs: Number(m[1]), ...mem });
        }, 3000);
      }
    });
  });
}

await withDisplay(async () => {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await startOnce());
  const fp = results.map((r) => r.firstPaintMs);
  const last = results[results.length - 1];
  console.log(`startup: cold start to first paint, median of ${runs}: ${median(fp).toFixed(0)} ms (min ${Math.min(...fp).toFixed(0)}, max ${Math.max(...fp).toFixed(0)})`);
  console.log(`startup: idle memory of ${last.processes} processes: RSS ${last.rssMiB.toFixed(0)} MiB, PSS ${last.pssMiB.toFixed(0)} MiB`);
});
