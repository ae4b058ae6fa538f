// Font-size steps in the real app: the time from a Ctrl+= or Ctrl+- key press (WebDriver key
// actions, to the terminal that has the keyboard) until the new size is drawn in all four
// visible terminals, each holding a screen and scrollback of coloured lines, and the
// processor time the app's processes spent on it.
// Usage: node bench/fontsize.bench.mjs APP [STEPS] [LINES] [LONG_EVERY]
// STEPS (default 20): half of them one size larger each, the other half back down again
// (the terminals keep what they measured of a size, so a size shown before is cheaper than
// a new one: the two are reported apart); LINES (default 3000) lines are printed in each
// terminal first, of 20 to 100 characters but every LONG_EVERY-th (default 8) of 180, which
// wraps: on a resize the terminal rewraps those, so LONG_EVERY 1 is the costliest output. KELVRA_BENCH_RENDERERS (webgl,dom
// by default) picks the renderers forced in turn.
import { resolve } from 'node:path';
import { median, treeTicks, withDisplay } from './lib.mjs';
import { launch, PROMPT, sleep, waitFor } from './terminalApp.mjs';

const app = resolve(process.argv[2] ?? 'build/kelvra-workspace');
const steps = Number(process.argv[3] ?? 20);
const lines = Number(process.argv[4] ?? 3000);
const longEvery = Number(process.argv[5] ?? 8);
const TICK_MS = 10;
const RENDERERS = (process.env.KELVRA_BENCH_RENDERERS ?? 'webgl,dom').split(',');
const CONTROL = '\uE009';

/** Lines starting with a coloured label, of 20 to 100 characters, every `long`-th of 180. */
const fill = (n, long) =>
  `awk 'BEGIN { for (i = 1; i <= ${n}; i++) { printf "\\033[3%dmline %5d\\033[0m", i % 7 + 1, i; ` +
  `w = i % ${long} == 0 ? 24 : (i * 7) % 12; for (j = 0; j < w; j++) printf " word%d", j; printf "\\n" } }'; echo fill-done\r`;

/** Processor time (ms) the app's processes have used so far. */
function cpuMs(pid) {
  let ticks = 0;
  for (const t of treeTicks(pid).values()) ticks += t.ticks;
  return ticks * TICK_MS;
}

async function fontSteps(renderer) {
  const a = await launch(app, 4, { renderer });
  try {
    for (const id of a.ids) await a.script('window.__kelvraTerminals.input(arguments[0], arguments[1])', [id, fill(lines, longEvery)]);
    await waitFor(
      () =>
        a.script(
          `const T = window.__kelvraTerminals;
           return arguments[0].every((id) => T.bufferText(id).includes('\\nfill-done') && T.cursorLine(id).trimEnd() === arguments[1]);`,
          [a.ids, PROMPT.trimEnd()],
        ),
      120_000,
      'the terminals to fill',
    );
    // The key press and the end of the window's own handling of it, as the page sees them.
    await a.script(
      `window.__fontStep = { pressed: 0, handled: 0 };
       const ours = (e) => (e.ctrlKey || e.metaKey) && (e.key === '=' || e.key === '-');
       window.addEventListener('keydown', (e) => { if (ours(e)) window.__fontStep.pressed = performance.now(); }, true);
       window.addEventListener('keydown', (e) => { if (ours(e)) window.__fontStep.handled = performance.now(); });`,
    );
    const start = (await a.script('return window.__kelvraTerminals.geometry(arguments[0]).fontSize', [a.ids[0]]));
    const half = Math.max(1, Math.floor(steps / 2));
    const times = { new: [], seen: [] };
    const handling = [];
    const cpu = [];
    let size = start;
    for (let i = 0; i < 2 * half; i++) {
      const larger = i < half;
      const target = larger ? size + 1 : size - 1;
      // Armed before the key: resolves at the first frame after every terminal has drawn at
      // the new size.
      await a.script(
        `const [ids, target] = arguments;
         const T = window.__kelvraTerminals;
         window.__fontDrawn = new Promise((resolve) => {
           const waiting = new Set(ids);
           const offs = ids.map((id) => T.onRender(id, () => {
             if (T.geometry(id).fontSize !== target) return;
             waiting.delete(id);
             if (waiting.size > 0) return;
             offs.forEach((off) => off());
             requestAnimationFrame(() => resolve(performance.now()));
           }));
         });`,
        [a.ids, target],
      );
      const key = larger ? '=' : '-';
      const cpuBefore = cpuMs(a.pid);
      await a.session.client.performActions([
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value: CONTROL },
            { type: 'keyDown', value: key },
            { type: 'keyUp', value: key },
            { type: 'keyUp', value: CONTROL },
          ],
        },
      ]);
      await a.session.client.releaseActions();
      const [drawn, pressed, handled] = await a.session.client.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const timeout = setTimeout(() => done([0, 0, 0]), 20000);
         window.__fontDrawn.then((t) => { clearTimeout(timeout); done([t, window.__fontStep.pressed, window.__fontStep.handled]); });`,
        [],
      );
      if (!drawn) throw new Error(`step ${i + 1}: size ${target} was not drawn in all four terminals`);
      cpu.push(cpuMs(a.pid) - cpuBefore);
      times[larger ? 'new' : 'seen'].push(drawn - pressed);
      handling.push(handled - pressed);
      size = target;
      // The shells redraw their prompts after the resize; the next step starts after that.
      await sleep(400);
    }
    const f = (v) => v.toFixed(0);
    const [width, height] = await a.script('return [innerWidth, innerHeight]');
    const figures = (t) => `median ${f(median(t))} ms (min ${f(Math.min(...t))}, max ${f(Math.max(...t))})`;
    console.log(
      `font size (${a.usedRenderer}, four terminals of ${lines} lines, one in ${longEvery} wrapping, window ${width}×${height}): ` +
        `key to the new size drawn in all four (goal ≤ 100 ms): ${figures(times.new)} for ${half} sizes not shown before ` +
        `(${start} to ${start + half}), ${figures(times.seen)} back down through them; of that, the window's key handling: ` +
        `${figures(handling)}; processor time of the app's processes per step: ${figures(cpu)} (ticks of ${TICK_MS} ms)`,
    );
  } finally {
    await a.stop();
  }
}

// A screen that holds the 1600×1000 window.
await withDisplay(async () => {
  for (const r of RENDERERS) await fontSteps(r);
}, '1920x1200x24');
