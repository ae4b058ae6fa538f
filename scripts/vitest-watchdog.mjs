// Runs a Vitest command so that a test that hangs fails, by name, within a bounded time
// instead of stalling the run. Vitest's own timeouts cannot stop a test stuck in
// synchronous code (an endless loop never yields to the timer), so:
//
//   node vitest-watchdog.mjs --test-limit S --run-limit S --report FILE -- COMMAND...
//
// runs COMMAND with KELVRA_TEST_TRACE naming a trace file that ui/test-trace.ts (a setup
// file of both Vitest configs) writes at each test file's and test's start and end. A test
// still running S seconds (--test-limit) after it started, or a test file whose worker has
// noted nothing for that long outside its tests (loading, beforeAll, afterAll), is hung:
// its worker process and everything the worker started are killed, and Vitest goes on with
// the other files (it reports the killed worker as an error). Should the whole command run
// longer than --run-limit seconds it is killed with everything it started, and whatever
// was running then is reported as hung.
//
// The hung tests are printed as they are found and written to --report as JSON
// {"hung": [{"file", "test", "seconds"}], "stopped": bool}; scripts/test-summary.mjs counts
// each as a failed test. The exit status is COMMAND's, or 1 when it had to be killed.
import { spawn } from 'node:child_process';
import { mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync, writeFileSync, closeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';

function usage() {
  console.error('usage: vitest-watchdog.mjs --test-limit S --run-limit S --report FILE -- COMMAND...');
  process.exit(2);
}

const args = process.argv.slice(2);
const split = args.indexOf('--');
if (split < 0 || split === args.length - 1) usage();
const options = {};
for (let i = 0; i < split; i += 2) options[args[i]] = args[i + 1];
const testLimit = Number(options['--test-limit']);
const runLimit = Number(options['--run-limit']);
const reportFile = options['--report'];
if (!(testLimit > 0) || !(runLimit > 0) || !reportFile) usage();
const command = args.slice(split + 1);

const traceDir = mkdtempSync(join(tmpdir(), 'kelvra-test-trace-'));
const traceFile = join(traceDir, 'trace');
writeFileSync(traceFile, '');

// The command leads a process group of its own, so that it can be ended with all it started.
const child = spawn(command[0], command.slice(1), {
  stdio: 'inherit',
  detached: true,
  env: { ...process.env, KELVRA_TEST_TRACE: traceFile },
});

/** Process ids whose parent is `pid`, found through /proc, and theirs in turn. */
function descendants(pid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!parents.has(ppid)) parents.set(ppid, []);
      parents.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const queue = [pid];
  while (queue.length > 0) {
    for (const c of parents.get(queue.shift()) ?? []) {
      found.push(c);
      queue.push(c);
    }
  }
  return found;
}

function kill(pid, signal = 'SIGKILL') {
  try {
    process.kill(pid, signal);
  } catch {
    // already gone
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Kills `pid` and everything it started: the descendants first found, then the process. */
function killTree(pid) {
  const all = descendants(pid);
  kill(pid, 'SIGSTOP'); // no new children while the tree is taken down
  for (const p of all) kill(p);
  kill(pid);
}

// What each worker process is doing, from the trace: its file, the test it runs (if any),
// and when it last noted anything.
const workers = new Map();
const hung = [];
let traceOffset = 0;
let pending = '';

function readTrace() {
  const fd = openSync(traceFile, 'r');
  try {
    const buf = Buffer.alloc(65536);
    for (;;) {
      const n = readSync(fd, buf, 0, buf.length, traceOffset);
      if (n <= 0) break;
      traceOffset += n;
      pending += buf.subarray(0, n).toString('utf8');
    }
  } finally {
    closeSync(fd);
  }
  const lines = pending.split('\n');
  pending = lines.pop();
  const now = Date.now();
  for (const line of lines) {
    const [event, pidText, file, test] = line.split('\t');
    const pid = Number(pidText);
    const w = workers.get(pid) ?? { file, test: null, since: now, last: now };
    w.last = now;
    if (event === 'file') Object.assign(w, { file, test: null });
    if (event === 'start') Object.assign(w, { test, since: now });
    if (event === 'end') w.test = null;
    workers.set(pid, w);
    if (event === 'fileEnd') workers.delete(pid);
  }
}

function shortFile(file) {
  return relative(process.cwd(), file) || file;
}

function noteHung(w, seconds) {
  const entry = {
    file: shortFile(w.file),
    test: w.test ?? '(outside its tests: loading, beforeAll or afterAll)',
    seconds: Math.round(seconds),
  };
  hung.push(entry);
  console.error(`\nHUNG: ${entry.file} > ${entry.test}: still running after ${entry.seconds} s; its worker is stopped`);
}

const started = Date.now();
let stopped = false;

const timer = setInterval(() => {
  readTrace();
  const now = Date.now();
  for (const [pid, w] of workers) {
    if (!alive(pid)) {
      workers.delete(pid);
      continue;
    }
    const seconds = (now - (w.test ? w.since : w.last)) / 1000;
    if (seconds > testLimit) {
      workers.delete(pid);
      noteHung(w, seconds);
      killTree(pid);
    }
  }
  if (!stopped && (now - started) / 1000 > runLimit) {
    stopped = true;
    console.error(`\nThe test run took longer than ${runLimit} s and is stopped.`);
    for (const [, w] of workers) noteHung(w, (now - (w.test ? w.since : w.last)) / 1000);
    workers.clear();
    for (const p of descendants(child.pid)) kill(p);
    kill(-child.pid);
  }
}, 1000);

function finish(code) {
  clearInterval(timer);
  readTrace();
  writeFileSync(reportFile, `${JSON.stringify({ hung, stopped }, null, 2)}\n`);
  rmSync(traceDir, { recursive: true, force: true });
  process.exit(stopped ? 1 : code);
}

child.on('exit', (code, signal) => finish(code ?? (signal ? 1 : 0)));
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    kill(-child.pid, signal);
  });
}
