// Bridge round trips per second (page -> backend -> page) for a trivial command, measured
// inside the page of the real app. Usage: node bench/bridge.mjs APP [CALLS]
import { join } from 'node:path';
import { tempHome, webdriverSession, withDisplay } from './lib.mjs';

const app = process.argv[2] ?? 'build/kelvra-workspace';
const calls = Number(process.argv[3] ?? 5000);

await withDisplay(async () => {
  const home = tempHome();
  const s = await webdriverSession(app, { XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') });
  try {
    const run = (mode) =>
      s.client.executeAsyncScript(
        `const [n, mode, done] = arguments;
         const h = window.webkit.messageHandlers.kelvra;
         const call = () => h.postMessage({ cmd: 'pet_configure_overlay', args: {} });
         (async () => {
           for (let i = 0; i < 200; i++) await call();  // warm-up
           const t0 = performance.now();
           if (mode === 'sequential') { for (let i = 0; i < n; i++) await call(); }
           else { await Promise.all(Array.from({ length: n }, call)); }
           done(performance.now() - t0);
         })().catch((e) => done(-1));`,
        [calls, mode],
      );
    const seq = await run('sequential');
    const par = await run('parallel');
    console.log(`bridge: ${calls} sequential round trips: ${(calls / (seq / 1000)).toFixed(0)}/s (${((seq * 1000) / calls).toFixed(0)} us each)`);
    console.log(`bridge: ${calls} concurrent calls: ${(calls / (par / 1000)).toFixed(0)}/s`);
  } finally {
    await s.stop();
  }
});
