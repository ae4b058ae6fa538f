// Review panel figures of the real app: the time from selecting a 20,000-line file with
// 200 scattered changes in the changed-files list to the side-by-side diff showing it
// (painted), with where that time goes, and the frame time while scrolling through that
// diff.
// Usage: node bench/review.bench.mjs APP [RUNS] [FRAMES]
// KELVRA_BENCH_WRAP=0 measures the diff without wrapping long lines (it wraps by default).
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { median, percentile, tempHome, webdriverSession, withDisplay } from './lib.mjs';

const app = resolve(process.argv[2] ?? 'build/kelvra-workspace');
const runs = Number(process.argv[3] ?? 7);
const frames = Number(process.argv[4] ?? 300);
const APP_ID = 'com.kelvraworkspace.app';
const LINES = 20_000;
const CHANGES = 200;
const WRAP = process.env.KELVRA_BENCH_WRAP !== '0';

/** A data folder whose one workspace is a repository with the big file and a small one changed. */
function makeHome() {
  const home = tempHome();
  const project = join(home, 'project');
  const docs = join(home, 'data', APP_ID);
  for (const dir of [project, docs, join(home, 'home')]) mkdirSync(dir, { recursive: true });
  const line = (i) => `export function handler${i}(value: number): string { return String(value + ${i}); } // line ${i}`;
  const text = (changed) =>
    Array.from({ length: LINES }, (_, k) => (changed && k % (LINES / CHANGES) === 50 ? `const changed${k} = "${k}";` : line(k))).join('\n') + '\n';
  writeFileSync(join(project, 'big.ts'), text(false));
  writeFileSync(join(project, 'a.txt'), 'one\n');
  const git = (...args) => execFileSync('git', ['-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], { cwd: project, stdio: 'pipe' });
  git('init', '-q', '-b', 'main');
  git('add', '-A');
  git('commit', '-q', '-m', 'start');
  writeFileSync(join(project, 'big.ts'), text(true));
  writeFileSync(join(project, 'a.txt'), 'two\n');

  const workspaceId = '6a1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d';
  const now = new Date().toISOString();
  writeFileSync(
    join(docs, 'workspaces.json'),
    JSON.stringify({
      workspaces: [{ id: workspaceId, name: 'Review Bench', path: project, multiSource: false, color: '#3b82f6', openspecInitRequested: false, createdAt: now, updatedAt: now }],
      activeWorkspaceId: workspaceId,
    }),
  );
  const env = {
    HOME: join(home, 'home'),
    SHELL: '/bin/bash',
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
  };
  return { home, env, project };
}

/**
 * The backend's own time for `project_file_pair` of the big file, without page or bridge:
 * one `invoke --stdin` process answering `count` requests, less one answering one.
 */
function backendPairMs(project, count) {
  const line = JSON.stringify({ command: 'project_file_pair', args: { rootPath: project, relativePath: 'big.ts', oldRelativePath: null } });
  const run = (n) => {
    const start = performance.now();
    const out = spawnSync(app, ['invoke', '--stdin'], { input: `${line}\n`.repeat(n), maxBuffer: 1 << 30 });
    if (out.status !== 0) throw new Error(`invoke --stdin failed: ${out.stderr}`);
    return performance.now() - start;
  };
  run(1);
  return (run(count + 1) - run(1)) / count;
}

async function until(client, script, ms = 60_000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await client.executeScript(script, [])) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out: ${script}`);
}

// Clicks a changed file's row and resolves with the milliseconds until the viewer shows
// that file's rows and a frame has been painted with them.
const SELECT = `
  const [path, rows, done] = arguments;
  const button = document.querySelector('[data-review-file="' + path + '"]');
  const start = performance.now();
  button.click();
  const check = () => {
    const viewer = document.querySelector('.changes-code-viewer');
    if (viewer && viewer.dataset.rows === String(rows) && viewer.querySelector('[data-side="new"] [data-row]')) {
      requestAnimationFrame(() => setTimeout(() => done([start, performance.now() - start]), 0));
    } else requestAnimationFrame(check);
  };
  check();`;

// The steps the panel records for the last selection: start (on the page's clock) and
// duration of each.
const STEPS = `
  const names = ['review:file-pair', 'review:diff', 'review:draw'];
  return Object.fromEntries(names.map((n) => {
    const e = performance.getEntriesByName(n).at(-1);
    return [n, e ? [e.startTime, e.duration] : null];
  }));`;

// The bridge alone: the file pair's round trip from the page, and how long turning the
// reply into the record takes of it.
const BRIDGE = `
  const [project, done] = arguments;
  const handler = window.webkit.messageHandlers.kelvra;
  const start = performance.now();
  handler.postMessage({ cmd: 'project_file_pair', args: { rootPath: project, relativePath: 'big.ts', oldRelativePath: null } }).then((raw) => {
    const received = performance.now();
    // As the page decodes it: JSON text, or keys and texts in turn.
    const value = typeof raw === 'string' ? JSON.parse(raw) : Object.fromEntries(raw.flatMap((v, i) => (i % 2 ? [] : [[v, raw[i + 1]]])));
    const decoded = performance.now();
    done([received - start, decoded - received, value.newContent.length]);
  });`;

// The frame interval with nothing changing: the floor that painting the window costs here.
const IDLE = `
  const [count, done] = arguments;
  const gaps = [];
  let last = 0;
  let n = 0;
  const frame = (t) => {
    if (last) gaps.push(t - last);
    last = t;
    if (++n <= count) requestAnimationFrame(frame);
    else done(gaps);
  };
  requestAnimationFrame(frame);`;

// Scrolls the new column down by a fixed step every frame and resolves with the frame
// intervals.
const SCROLL = `
  const [count, done] = arguments;
  const column = document.querySelector('.changes-code-viewer [data-side="new"]');
  column.scrollTop = 0;
  const gaps = [];
  let last = 0;
  let n = 0;
  const frame = (t) => {
    if (last) gaps.push(t - last);
    last = t;
    column.scrollTop += 240;
    if (++n <= count) requestAnimationFrame(frame);
    else done(gaps);
  };
  requestAnimationFrame(frame);`;

await withDisplay(async () => {
  const { home, env, project } = makeHome();
  const backend = [];
  for (let i = 0; i < 3; i++) backend.push(backendPairMs(project, runs));
  const session = await webdriverSession(app, env);
  const { client } = session;
  try {
    // A loaded machine may take long over one selection; the figure says how long.
    await client.setTimeouts(undefined, undefined, 300_000);
    await until(client, `return !!document.querySelector('button[title="Show review panel"]')`);
    // A workspace without terminals opens the agent picker at start. A user closes it before
    // reaching the panel; left open, its loading placeholders would animate (and be painted)
    // all through the measurements.
    await until(client, `return !!document.querySelector('div[role="dialog"][aria-label="Choose AI Terminal"]')`);
    await client.executeScript(
      `[...document.querySelectorAll('div[role="dialog"][aria-label="Choose AI Terminal"] button')]
        .find((b) => b.textContent.trim() === 'Close' || b.getAttribute('aria-label') === 'Close').click()`,
      [],
    );
    await until(client, `return !document.querySelector('[data-testid="agent-picker-backdrop"]')`);
    // The diff's "Wrap lines" choice, read when the panel's code first loads.
    await client.executeScript(`sessionStorage.setItem('kelvra-review-wrap-lines', arguments[0])`, [WRAP ? '1' : '0']);
    await client.executeScript(`document.querySelector('button[title="Show review panel"]').click()`, []);
    await until(client, `return document.querySelectorAll('[data-review-file]').length === 2`);
    // The viewer mounts once the panel has slid in.
    await until(client, `return !!document.querySelector('.changes-code-viewer')`);
    const smallRows = 1;
    const times = [];
    // Per selection: click to the request, the file pair, the wait until the diff starts, the
    // diff, drawing it (render to layout effect), and from there to the painted frame.
    const phases = { request: [], pair: [], wait: [], diff: [], draw: [], paint: [] };
    for (let i = 0; i < runs; i++) {
      await client.executeAsyncScript(SELECT, ['a.txt', smallRows]);
      const [clicked, total] = await client.executeAsyncScript(SELECT, ['big.ts', LINES]);
      times.push(total);
      const step = await client.executeScript(STEPS, []);
      const pair = step['review:file-pair'];
      const diff = step['review:diff'];
      const draw = step['review:draw'];
      if (!pair || !diff || !draw) continue;
      phases.request.push(pair[0] - clicked);
      phases.pair.push(pair[1]);
      phases.wait.push(diff[0] - (pair[0] + pair[1]));
      phases.diff.push(diff[1]);
      phases.draw.push(draw[1]);
      phases.paint.push(clicked + total - (draw[0] + draw[1]));
    }
    const roundTrips = [];
    const decodes = [];
    for (let i = 0; i < runs; i++) {
      const [trip, decode] = await client.executeAsyncScript(BRIDGE, [project]);
      roundTrips.push(trip);
      decodes.push(decode);
    }
    const idle = await client.executeAsyncScript(IDLE, [60]);
    const gaps = await client.executeAsyncScript(SCROLL, [frames]);
    const drawn = await client.executeScript(`return document.querySelectorAll('.changes-code-viewer [data-row]').length`, []);
    // A step the app does not record (an older build) shows as n/a.
    const f = (v) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(1) : 'n/a');
    const wrapped = await client.executeScript(`return document.querySelector('.changes-code-viewer').dataset.wrap`, []);
    console.log(`long lines ${wrapped === 'true' ? 'wrapped' : 'not wrapped'} ("Wrap lines")`);
    console.log(`select a ${LINES}-line file with ${CHANGES} changes until painted: median ${f(median(times))} ms, max ${f(Math.max(...times))} ms (${runs} runs)`);
    console.log(
      `  of which (medians): click to request ${f(median(phases.request))} ms, reading the file pair ${f(median(phases.pair))} ms ` +
        `(backend alone ${f(median(backend))} ms; bridge round trip from the page ${f(median(roundTrips))} ms, of it decoding the reply ${f(median(decodes))} ms), ` +
        `until the diff starts ${f(median(phases.wait))} ms, line diff and rows ${f(median(phases.diff))} ms, drawing ${f(median(phases.draw))} ms, ` +
        `layout and paint ${f(median(phases.paint))} ms`,
    );
    console.log(
      `scroll frame interval over ${frames} frames of 240 px: median ${f(median(gaps))} ms, p95 ${f(percentile(gaps, 95))} ms, max ${f(Math.max(...gaps))} ms; row elements in the document: ${drawn}; ` +
        `with nothing changing the frame interval is ${f(median(idle))} ms (median of 60)`,
    );
  } finally {
    await session.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
