// Git Lens panel figures of the real app, on a generated history of 5,000 commits with 200
// branches (each forked from main, committed on and merged back, in Git's topological
// order), handed to the open panel through its automation handle: the lane assignment of
// the first 500 commits and of all 5,000 (in the page's own engine); the frames from the
// commits arriving in the panel until the first 32 graph rows are painted; then the frame
// interval while the graph scrolls through all 5,000 rows; in a 1400x900 window.
// Usage: node bench/gitlens.bench.mjs APP [RUNS] [STEP_PX]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { median, percentile, tempHome, webdriverSession, withDisplay } from './lib.mjs';

const app = resolve(process.argv[2] ?? 'build/kelvra-workspace');
const runs = Number(process.argv[3] ?? 15);
const step = Number(process.argv[4] ?? 960);
const APP_ID = 'com.kelvraworkspace.app';
const COMMITS = 5000;
const BRANCHES = 200;

/** A deterministic history: newest first, every commit after its children (topological order). */
function history() {
  let seed = 42;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const made = [];
  const make = (parents, subject, refs = []) => {
    const hash = (made.length + 1).toString(16).padStart(40, '0');
    made.push({ hash, shortHash: hash.slice(0, 7), parents, authorName: 'Bench', authorEmail: 'bench@example.com', relativeTime: 'now', subject, refs });
    return hash;
  };
  let main = make([], 'Initial commit');
  const tips = Array.from({ length: BRANCHES }, () => main);
  while (made.length < COMMITS) {
    const b = Math.floor(random() * BRANCHES);
    if (random() < 0.12 && tips[b] !== main) {
      main = make([main, tips[b]], `Merge branch 'feature-${b}'`);
      tips[b] = main;
    } else if (random() < 0.3) {
      main = make([main], `Work on main ${made.length}`);
    } else {
      tips[b] = make([tips[b]], `Work on feature-${b} ${made.length}`);
    }
  }
  tips.forEach((tip, b) => made[parseInt(tip, 16) - 1].refs.push(`feature-${b}`));
  made[parseInt(main, 16) - 1].refs.unshift('HEAD -> main');
  return made.reverse();
}

function makeHome() {
  const home = tempHome();
  const project = join(home, 'project');
  const docs = join(home, 'data', APP_ID);
  for (const dir of [project, docs, join(home, 'home')]) mkdirSync(dir, { recursive: true });
  const git = (...args) => execFileSync('git', ['-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], { cwd: project, stdio: 'pipe' });
  writeFileSync(join(project, 'a.txt'), 'one\n');
  git('init', '-q', '-b', 'main');
  git('add', '-A');
  git('commit', '-q', '-m', 'start');
  const workspaceId = '6a1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d';
  const terminalId = '6a1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4e';
  const now = new Date().toISOString();
  writeFileSync(
    join(docs, 'workspaces.json'),
    JSON.stringify({
      workspaces: [{ id: workspaceId, name: 'Lens Bench', path: project, multiSource: false, color: '#3b82f6', openspecInitRequested: false, createdAt: now, updatedAt: now }],
      activeWorkspaceId: workspaceId,
    }),
  );
  writeFileSync(
    join(docs, 'terminals.json'),
    JSON.stringify({ sessions: [{ id: terminalId, workspaceId, title: 'Terminal 1', agentType: 'shell', createdAt: now }], activeSessionId: terminalId }),
  );
  const env = { HOME: join(home, 'home'), SHELL: '/bin/bash', XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') };
  return { home, env };
}

async function until(client, script, ms = 60_000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await client.executeScript(script, [])) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out: ${script}`);
}

// Lane assignment in the page: the first `first` commits, then all, `runs` times each.
const LANES = `
  const [text, first, runs] = arguments;
  const commits = JSON.parse(text);
  const { LaneWalk } = window.__kelvraGitLens;
  const firsts = [];
  const alls = [];
  const indexes = [];
  let lanes = 0;
  for (let i = 0; i < runs; i++) {
    let t = performance.now();
    const walk = new LaneWalk(commits);
    indexes.push(performance.now() - t);
    walk.upTo(first);
    firsts.push(performance.now() - t);
    t = performance.now();
    const whole = new LaneWalk(commits);
    whole.upTo(commits.length);
    alls.push(performance.now() - t);
    lanes = Math.max(...whole.rows.map((r) => r.width)) + 1;
  }
  return [firsts, alls, lanes, indexes];`;

// The commits arrive in the panel's store; resolves with the frames and milliseconds until
// a painted frame shows the first rows, and how many rows the graph then had.
const ARRIVE = `
  const [text, done] = arguments;
  // As the bridge hands them over: parsed from JSON text.
  const commits = JSON.parse(text);
  const store = window.__kelvraGitLens.store;
  store.setState({ commits: [], search: '' });
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const start = performance.now();
    store.setState({ commits });
    let frames = 0;
    const check = () => {
      frames++;
      const graph = document.querySelector('[data-testid="commit-graph"]');
      const rows = graph ? graph.querySelectorAll('[data-commit]').length : 0;
      // A frame callback runs before that frame is painted: the rows seen here are in it.
      // Only the rows in view (and a margin) are in the document; 32 are laid out.
      if (rows > 0 && Number(graph.dataset.shownRows) >= 32) done([frames, performance.now() - start, rows]);
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }));`;

// Waits until every row is shown, then scrolls the graph by a fixed step every frame to
// its end and resolves with the frame intervals and the most rows in the document.
const SCROLL = `
  const [total, stepPx, done] = arguments;
  const graph = document.querySelector('[data-testid="commit-graph"]');
  const wait = () => {
    if (Number(graph.dataset.shownRows) < total) return requestAnimationFrame(wait);
    graph.scrollTop = 0;
    const gaps = [];
    let last = 0;
    let most = 0;
    const frame = (t) => {
      if (last) gaps.push(t - last);
      last = t;
      most = Math.max(most, graph.querySelectorAll('[data-commit]').length);
      if (graph.scrollTop + graph.clientHeight >= graph.scrollHeight - 1) return done([gaps, most]);
      graph.scrollTop += stepPx;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  };
  wait();`;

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

await withDisplay(async () => {
  const { home, env } = makeHome();
  const commits = history();
  const session = await webdriverSession(app, env);
  const { client } = session;
  try {
    await client.setTimeouts(undefined, undefined, 600_000);
    await until(client, `return !!document.querySelector('button[title="Git Lens"]') && !!window.__kelvraGitLens`);
    await client.executeAsyncScript(
      `const done = arguments[0];
       window.webkit.messageHandlers.kelvra.postMessage({ cmd: 'window_set_size', args: { label: 'main', width: 1400, height: 900, logical: true } }).then(() => done(), () => done());`,
      [],
    );
    await until(client, `return innerWidth === 1400 && innerHeight === 900`);
    await client.executeScript(`document.querySelector('button[title="Git Lens"]').click()`, []);
    await until(client, `return !!document.querySelector('[data-testid="commit-graph"] [data-commit]')`);

    const [firsts, alls, lanes, indexes] = await client.executeScript(LANES, [JSON.stringify(commits), 500, runs]);
    const f = (v) => v.toFixed(2);
    console.log(`history: ${commits.length} commits, ${BRANCHES} branches, ${lanes} lanes at the widest`);
    console.log(`lane assignment, first 500 commits: median ${f(median(firsts))} ms, max ${f(Math.max(...firsts))} ms (goal under 5 ms; ${runs} runs), of which setting up the walk ${f(median(indexes))} ms`);
    console.log(`lane assignment, all ${commits.length} commits: median ${f(median(alls))} ms, max ${f(Math.max(...alls))} ms`);

    const arrivals = [];
    for (let i = 0; i < Math.min(runs, 7); i++) arrivals.push(await client.executeAsyncScript(ARRIVE, [JSON.stringify(commits)]));
    const frameCounts = arrivals.map((a) => a[0]);
    console.log(
      `commits arriving until the first 32 rows are in a painted frame: ${frameCounts.join(', ')} frame(s) ` +
        `(goal: 1), median ${f(median(arrivals.map((a) => a[1])))} ms; row elements in the document then: ${arrivals[0][2]}`,
    );

    const idle = await client.executeAsyncScript(IDLE, [60]);
    const [gaps, most] = await client.executeAsyncScript(SCROLL, [commits.length, step]);
    console.log(
      `scrolling all ${commits.length} rows, ${step} px a frame: ${gaps.length} frames, interval median ${f(median(gaps))} ms, ` +
        `p95 ${f(percentile(gaps, 95))} ms, max ${f(Math.max(...gaps))} ms (goal: no frame over 50 ms); most rows in the document: ${most}; ` +
        `with nothing changing the frame interval is ${f(median(idle))} ms (median of 60), max ${f(Math.max(...idle))} ms`,
    );
  } finally {
    await session.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
