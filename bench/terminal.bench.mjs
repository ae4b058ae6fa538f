// Terminal figures of the real app: keystroke-to-echo latency in a plain shell (pushed
// output on and off, WebGL and DOM renderer), throughput of `cat` of a 50 MB coloured file
// into a visible widget beside xterm.js's headless parse rate of the same data, the app's
// peak memory meanwhile, and the idle CPU of the app with four idle terminals.
// Usage: node bench/terminal.bench.mjs APP [KEYSTROKES] [SIZE_MB] [PARTS]
// (PARTS: comma-separated subset of latency,flood,throughput,idle; all by default). The
// flood part types into pane A while pane B runs `seq 1 3000000` (KELVRA_BENCH_FLOOD_LINES
// changes the count) and prints the keystroke-to-echo median and p99 and the flood's rate,
// over KELVRA_BENCH_FLOOD_RUNS floods (5 by default) while typing. KELVRA_BENCH_RENDERERS
// (webgl,dom by default) picks the renderers forced in turn.
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { median, percentile, ROOT, treeMemory, treeTicks, withDisplay } from './lib.mjs';
import { launch, PROMPT, sleep } from './terminalApp.mjs';

const app = resolve(process.argv[2] ?? 'build/kelvra-workspace');
const keystrokes = Number(process.argv[3] ?? 300);
const sizeMb = Number(process.argv[4] ?? 50);
const parts = (process.argv[5] ?? 'latency,flood,throughput,idle').split(',');
const FLOOD_LINES = Number(process.env.KELVRA_BENCH_FLOOD_LINES ?? 3_000_000);
const FLOOD_RUNS = Number(process.env.KELVRA_BENCH_FLOOD_RUNS ?? 5);
const CLK_TCK = 100;
const RENDERERS = (process.env.KELVRA_BENCH_RENDERERS ?? 'webgl,dom').split(',');


/**
 * Latencies (ms) of single typed characters from `pty_write` to the widget's parse, with a
 * random pause of `gap` = [min, max] ms between a character's echo and the next one.
 */
function keystrokeLatencies(a, id, n, push, gap) {
  return a.session.client.executeAsyncScript(
    `const [id, n, push, prompt, gap, done] = arguments;
     const T = window.__kelvraTerminals;
     const h = window.webkit.messageHandlers.kelvra;
     const pty = T.ptyId(id);
     let want = null; let t0 = 0; let settle = null;
     const off = T.onParsed(id, () => {
       if (want !== null && T.cursorLine(id).trimEnd() === want) { const r = settle; want = null; r(performance.now() - t0); }
     });
     const until = (line, send) => new Promise((res, rej) => {
       const timer = setTimeout(() => { if (want === line) { want = null; rej(new Error('no echo of ' + JSON.stringify(send))); } }, 3000);
       want = line;
       settle = (v) => { clearTimeout(timer); res(v); };
       t0 = performance.now();
       h.postMessage({ cmd: 'pty_write', args: { id: pty, data: send } }).catch(rej);
     });
     T.setPush(push);
     (async () => {
       const out = [];
       let typed = 0;
       for (let i = 0; i < n; i++) {
         if (typed >= 30) { await until(prompt.trimEnd(), '\\x15'); typed = 0; }
         await new Promise((r) => setTimeout(r, gap[0] + Math.random() * (gap[1] - gap[0])));
         out.push(await until(prompt + 'x'.repeat(typed + 1), 'x'));
         typed++;
       }
       await until(prompt.trimEnd(), '\\x15');
       return out;
     })().then((v) => { off(); T.setPush(true); done(v); }, (e) => { off(); T.setPush(true); done(String(e)); });`,
    [id, n, push, PROMPT, gap],
  );
}

/** 2,000 numbered lines of words in changing colours (about 380 kB). */
function colourBlock() {
  const words = ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta'];
  const lines = [];
  for (let i = 0; i < 2000; i++) {
    let line = `${String(i).padStart(6, '0')} `;
    for (let w = 0; w < 8; w++) line += `\x1b[${30 + ((i + w) % 8)}m${words[(i * 7 + w) % 8]}\x1b[0m \x1b[1;${90 + (w % 8)}m${i * w}\x1b[0m `;
    lines.push(line);
  }
  return `${lines.join('\n')}\n`;
}

function makeColourFile(file, mb) {
  const block = Buffer.from(colourBlock());
  const count = Math.ceil((mb * 1024 * 1024) / block.length);
  writeFileSync(file, Buffer.concat(Array(count).fill(block)));
  return { bytes: block.length * count, count };
}

/** xterm.js's own parse rate of the same data, headless in Node (same parser version). */
async function headlessRate(file, { cols, rows, scrollback }) {
  const mod = await import(pathToFileURL(join(ROOT, 'ui/node_modules/@xterm/headless/lib-headless/xterm-headless.js')).href);
  const Terminal = mod.Terminal ?? mod.default.Terminal;
  // The pseudo-terminal turns each LF into CR LF; the widget gets the same.
  const data = readFileSync(file, 'utf8').replace(/\n/g, '\r\n');
  const term = new Terminal({ cols, rows, scrollback, allowProposedApi: true });
  const chunk = 64 * 1024;
  const t0 = performance.now();
  // Batches of 1 MB with a wait for each: xterm.js drops writes beyond 50 MB pending.
  for (let i = 0; i < data.length; i += 16 * chunk) {
    await new Promise((res) => {
      const end = Math.min(data.length, i + 16 * chunk);
      for (let j = i; j < end; j += chunk) term.write(data.slice(j, Math.min(end, j + chunk)), j + chunk >= end ? res : undefined);
    });
  }
  const ms = performance.now() - t0;
  term.dispose();
  return ms;
}

async function latencyRuns(renderer) {
  const a = await launch(app, 1, { renderer });
  try {
    const id = a.ids[0];
    await keystrokeLatencies(a, id, 30, true, [5, 25]); // warm-up
    // Typing (a key every 80-160 ms, about ten a second) and key repeat (every 5-25 ms).
    const runs = [
      { push: true, gap: [80, 160], pace: 'typing' },
      { push: true, gap: [5, 25], pace: 'key repeat' },
      { push: false, gap: [80, 160], pace: 'typing' },
      { push: false, gap: [5, 25], pace: 'key repeat' },
    ];
    for (const { push, gap, pace } of runs) {
      const v = await keystrokeLatencies(a, id, keystrokes, push, gap);
      if (typeof v === 'string') throw new Error(v);
      console.log(
        `terminal: keystroke-to-echo, ${a.usedRenderer} renderer, pushed output ${push ? 'on ' : 'off'}, ${pace} pace: ` +
          `median ${median(v).toFixed(1)} ms, p99 ${percentile(v, 99).toFixed(1)} ms (${v.length} keystrokes)`,
      );
    }
  } finally {
    await a.stop();
  }
}

/** Bytes that `seq 1 n` writes (each number and its newline). */
function seqBytes(n) {
  let bytes = 0;
  for (let digits = 1, from = 1; from <= n; digits++, from *= 10) bytes += (Math.min(n, from * 10 - 1) - from + 1) * (digits + 1);
  return bytes;
}

/**
 * Pane B runs `seq 1 FLOOD_LINES`; with `typing`, one character at a time is typed into
 * pane A at typing pace until the flood has ended. A keystroke is timed from the moment
 * its key event would be queued (a task posted to the page) until pane A's widget has
 * parsed its echo, so waiting behind the flood's work on the page's main thread counts.
 * Also reported: the flood's own time until its end marker is parsed in pane B, and the
 * longest gap between two turns of the page's event loop.
 */
async function floodRun(a, typing, tag) {
  const [idA, idB] = a.ids;
  // Started by one short script and collected by polling, so that no driver request stays
  // open for the flood's whole length. The script is page source: its escapes stay escaped
  // here (a raw line break inside a string literal is a syntax error, which the driver
  // answers by dropping the connection).
  await a.script(
    `const [idA, idB, prompt, lines, typing, endTag] = arguments;
     // Each run ends on its own mark: the previous run's mark is still on the screen.
     const endMark = 'KB_END_' + (40 + endTag);
     window.__floodResult = null;
     const done = (v) => { window.__floodResult = v; };
     const T = window.__kelvraTerminals;
     const h = window.webkit.messageHandlers.kelvra;
     const channel = new MessageChannel();
     const posted = [];
     channel.port1.onmessage = () => posted.shift()();
     const post = (fn) => { posted.push(fn); channel.port2.postMessage(0); };
     let floodMs = 0;
     let longest = 0;
     let last = performance.now();
     const tick = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; if (!floodMs) setTimeout(tick, 0); };
     setTimeout(tick, 0);
     const t0 = performance.now();
     const flood = new Promise((res) => {
       const off = T.onParsed(idB, () => {
         if (T.cursorLine(idB, 1) === endMark || T.cursorLine(idB) === endMark) { off(); floodMs = performance.now() - t0; res(); }
       });
     });
     h.postMessage({ cmd: 'pty_write', args: { id: T.ptyId(idB), data: 'seq 1 ' + lines + '; echo KB_END_$((40+' + endTag + '))\\r' } });
     let want = null; let k0 = 0; let settle = null;
     // Where a keystroke's time goes: until its task ran (the key typed), until the first
     // output notice of pane A arrived after it, and the rest until its echo was parsed.
     let typedAt = 0; let noticeAt = 0;
     const stages = { typed: [], notice: [], parsed: [] };
     const ptyA = T.ptyId(idA);
     const notices = window.__KELVRA__.listeners.get('pty-output');
     const onNotice = (p) => { if (p.id === ptyA && typedAt && !noticeAt) noticeAt = performance.now(); };
     // Ahead of the page's own listener, which may parse the echo before returning.
     if (notices) { const page = [...notices]; notices.clear(); notices.add(onNotice); for (const fn of page) notices.add(fn); }
     const offA = T.onParsed(idA, () => {
       if (want !== null && T.cursorLine(idA).trimEnd() === want) {
         const now = performance.now();
         if (noticeAt) { stages.typed.push(typedAt - k0); stages.notice.push(noticeAt - typedAt); stages.parsed.push(now - noticeAt); }
         const r = settle; want = null; r(now - k0);
       }
     });
     // Builds without the typed-input hook write the key straight to the pseudo-terminal.
     const type = T.input ? (data) => T.input(idA, data) : (data) => h.postMessage({ cmd: 'pty_write', args: { id: T.ptyId(idA), data } });
     const key = (line, data) => new Promise((res) => {
       want = line; settle = res; k0 = performance.now(); typedAt = 0; noticeAt = 0;
       post(() => { typedAt = performance.now(); type(data); });
     });
     (async () => {
       const out = [];
       let typed = 0;
       // The first keystroke goes out once the flood is under way.
       await new Promise((r) => setTimeout(r, 300));
       while (typing && !floodMs) {
         if (typed >= 30) { await key(prompt.trimEnd(), '\\x15'); typed = 0; }
         out.push(await key(prompt + 'x'.repeat(typed + 1), 'x'));
         typed++;
         await new Promise((r) => setTimeout(r, 80 + Math.random() * 80));
       }
       await flood;
       if (typed) await key(prompt.trimEnd(), '\\x15');
       return { latencies: out, floodMs, longest, stages };
     })().then((v) => { offA(); notices?.delete(onNotice); done(v); }, (e) => { offA(); notices?.delete(onNotice); done(String(e)); });`,
    [idA, idB, PROMPT, FLOOD_LINES, typing, tag],
  );
  for (;;) {
    await sleep(500);
    const r = await a.script('return window.__floodResult');
    if (r !== null) return r;
  }
}

async function floodLatency(renderer) {
  const a = await launch(app, 2, { renderer });
  try {
    const mb = seqBytes(FLOOD_LINES) / 1024 / 1024;
    const run = async (typing, tag) => {
      const r = await floodRun(a, typing, tag).catch((e) => {
        throw new Error(`${String(e)}\n---- output of WebKitWebDriver and the app ----\n${a.session.output()}`);
      });
      if (typeof r === 'string') throw new Error(r);
      return r;
    };
    const describe = (floods) => {
      const secs = floods.map((r) => r.floodMs / 1000);
      const rates = secs.map((s) => mb / s);
      const longest = Math.max(...floods.map((r) => r.longest));
      return (
        `seq 1 ${FLOOD_LINES} (${mb.toFixed(1)} MB) in pane B ×${floods.length}: median ${median(secs).toFixed(2)} s, ` +
        `${median(rates).toFixed(1)} MB/s (${Math.min(...rates).toFixed(1)}–${Math.max(...rates).toFixed(1)}); ` +
        `longest event-loop gap ${longest.toFixed(0)} ms`
      );
    };
    const alone = await run(false, 1);
    console.log(`terminal: flood alone, ${a.usedRenderer} renderer: ${describe([alone])}`);
    // One flood types a key every 80-160 ms for as long as it lasts: a few dozen keys. The
    // floods are repeated so that the p99 is not just the slowest of a handful.
    const floods = [];
    for (let i = 0; i < FLOOD_RUNS; i++) floods.push(await run(true, 2 + i));
    const v = floods.flatMap((r) => r.latencies);
    const perRun = floods.map((r) => (r.latencies.length ? percentile(r.latencies, 99).toFixed(0) : '-')).join('/');
    console.log(
      `terminal: keystroke-to-echo in pane A during the flood, ${a.usedRenderer} renderer: ` +
        (v.length
          ? `median ${median(v).toFixed(1)} ms, p99 ${percentile(v, 99).toFixed(1)} ms, max ${Math.max(...v).toFixed(0)} ms ` +
            `(${v.length} keystrokes; p99 of each flood ${perRun} ms)`
          : 'no keystrokes') +
        `; ${describe(floods)}`,
    );
    const stage = (name) => {
      const t = floods.flatMap((r) => r.stages?.[name] ?? []);
      return t.length ? `median ${median(t).toFixed(0)} ms, p99 ${percentile(t, 99).toFixed(0)} ms` : 'not seen';
    };
    console.log(
      `terminal: where those keystrokes waited: until the key's task ran ${stage('typed')}; ` +
        `from there until pane A's output notice arrived ${stage('notice')}; from the notice until the echo was parsed ${stage('parsed')}`,
    );
  } finally {
    await a.stop();
  }
}

async function throughput(renderer) {
  const a = await launch(app, 1, { renderer });
  const file = join(a.home, 'colour.txt');
  try {
    const { bytes, count } = makeColourFile(file, sizeMb);
    readFileSync(file); // into the page cache
    const id = a.ids[0];
    let peak = treeMemory(a.pid);
    const sampler = setInterval(() => {
      const m = treeMemory(a.pid);
      if (m.rssMiB > peak.rssMiB) peak = m;
    }, 500);
    const before = treeMemory(a.pid);
    const ms = await a.session.client.executeAsyncScript(
      `const [id, file, done] = arguments;
       const T = window.__kelvraTerminals;
       const t0 = performance.now();
       const off = T.onParsed(id, () => {
         if (T.cursorLine(id, 1) === 'KB_END_42' || T.cursorLine(id) === 'KB_END_42') { off(); done(performance.now() - t0); }
       });
       window.webkit.messageHandlers.kelvra.postMessage({ cmd: 'pty_write', args: { id: T.ptyId(id), data: 'cat ' + file + '; echo KB_END_$((40+2))\\r' } });`,
      [id, file],
    );
    clearInterval(sampler);
    const app = bytes / 1024 / 1024 / (ms / 1000);
    // The same geometry and scrollback as the widget: wider rows cost more per line.
    const geometry = await a.script('return window.__kelvraTerminals.geometry(arguments[0])', [id]);
    const headMs = await headlessRate(file, geometry);
    const head = bytes / 1024 / 1024 / (headMs / 1000);
    // The same parser in the app's own engine (what the page could do without drawing); the
    // terminal's line ending turns LF into CR LF as the pseudo-terminal does.
    const pageMs = await a.session.client.executeAsyncScript(
      `const [block, times, g, done] = arguments;
       window.__kelvraTerminals.parseOnly(block.replace(/\\n/g, '\\r\\n'), times, g.cols, g.rows, g.scrollback).then(done, (e) => done(String(e)));`,
      [colourBlock(), count, geometry],
    );
    const page = bytes / 1024 / 1024 / (pageMs / 1000);
    console.log(
      `terminal: cat of ${(bytes / 1024 / 1024).toFixed(0)} MB coloured text into a visible widget (${a.usedRenderer}): ` +
        `${app.toFixed(1)} MB/s; xterm.js headless parse of the same data (${geometry.cols}×${geometry.rows}, ` +
        `${geometry.scrollback} lines of scrollback): ${head.toFixed(1)} MB/s (${((100 * app) / head).toFixed(0)}%); ` +
        `the same parser in the app's page, not drawing: ${page.toFixed(1)} MB/s (${((100 * app) / page).toFixed(0)}%)`,
    );
    console.log(
      `terminal: app memory during the cat: RSS ${before.rssMiB.toFixed(0)} MiB before, peak ${peak.rssMiB.toFixed(0)} MiB ` +
        `(PSS ${peak.pssMiB.toFixed(0)} MiB, ${peak.processes} processes)`,
    );
  } finally {
    await a.stop();
  }
}

async function idleCpu(renderer) {
  const a = await launch(app, 4, { renderer });
  try {
    await sleep(5000);
    const t0 = performance.now();
    const before = treeTicks(a.pid);
    await sleep(20_000);
    const after = treeTicks(a.pid);
    const secs = (performance.now() - t0) / 1000;
    let ticks = 0;
    const byName = new Map();
    for (const [p, t] of after) {
      const used = t.ticks - (before.get(p)?.ticks ?? 0);
      ticks += used;
      byName.set(t.name, (byName.get(t.name) ?? 0) + used);
    }
    const pct = (t) => ((100 * t) / CLK_TCK / secs).toFixed(2);
    const parts = [...byName].filter(([, t]) => t > 0).map(([n, t]) => `${n} ${pct(t)}%`);
    console.log(
      `terminal: idle CPU of the app with four idle visible terminals (${a.usedRenderer}): ` +
        `${pct(ticks)}% of one core over ${secs.toFixed(0)} s (${after.size} processes${parts.length ? `: ${parts.join(', ')}` : ''})`,
    );
  } finally {
    await a.stop();
  }
}

await withDisplay(async () => {
  const { execFileSync } = await import('node:child_process');
  const gfx = JSON.parse(execFileSync(app, ['invoke', 'graphics_info', '{}'], { encoding: 'utf8' }));
  console.log(
    `terminal: graphics: ${gfx.renderer ?? 'no OpenGL'}${gfx.software ? ' (software)' : ''}; ` +
      `visible terminals draw with ${gfx.terminalRenderer === 'dom' ? 'the DOM renderer' : 'WebGL'} by default`,
  );
  if (parts.includes('latency')) {
    for (const r of RENDERERS) await latencyRuns(r);
  }
  if (parts.includes('flood')) for (const r of RENDERERS) await floodLatency(r);
  if (parts.includes('throughput')) for (const r of RENDERERS) await throughput(r);
  if (parts.includes('idle')) {
    for (const r of RENDERERS) await idleCpu(r);
  }
});
