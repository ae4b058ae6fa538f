// The page bridge of the real app: a task call receives its progress reports as events on
// its own page before its one answer, and the page can cancel it; arguments nested too deep
// are refused with a text instead of taking the app down; a command name is taken whole
// and values are quoted back in errors by their start only; a record of strings (a file's
// two texts) arrives as its keys and the texts themselves, unescaped and unchanged; Git
// operations waiting for their repository's turn leave the other commands answering.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';

interface TaskOutcome {
  events: { task: string; progress: { stream: string; text: string } }[];
  ok?: unknown;
  failure?: string;
}

// Calls `cmd` as task `task` through the raw bridge, collecting the task-progress events that
// arrive before the answer; with `cancelOn`, posts {cancel: task} at the first report whose
// text contains it.
async function runTask(
  app: AppSession,
  cmd: string,
  args: Record<string, unknown>,
  task: string,
  cancelOn?: string,
): Promise<TaskOutcome> {
  return (await app.client.executeAsyncScript(
    `const [cmd, args, task, cancelOn, done] = arguments;
     const bridge = window.webkit.messageHandlers.kelvra;
     const events = [];
     let set = window.__KELVRA__.listeners.get('task-progress');
     if (!set) { set = new Set(); window.__KELVRA__.listeners.set('task-progress', set); }
     const listener = (e) => {
       events.push(e);
       if (cancelOn && e.task === task && e.progress.text.includes(cancelOn)) bridge.postMessage({ cancel: task });
     };
     set.add(listener);
     bridge.postMessage({ cmd, args, task }).then(
       (r) => { set.delete(listener); done({ events: [...events], ok: JSON.parse(r) }); },
       (e) => { set.delete(listener); done({ events: [...events], failure: e && e.message !== undefined ? e.message : String(e) }); });`,
    [cmd, args, task, cancelOn ?? null],
  )) as TaskOutcome;
}

describe('page bridge', () => {
  let app: AppSession;
  // A private HOME whose login profile puts a fake npm first on PATH.
  const root = mkdtempSync(join(tmpdir(), 'kelvra-bridge-'));
  const bin = join(root, 'bin');
  const home = join(root, 'home');
  const pids = join(root, 'pids');
  mkdirSync(bin);
  mkdirSync(home);
  writeFileSync(join(home, '.profile'), `PATH='${bin}':"$PATH"\nexport PATH\n`);
  const fakeNpm = (body: string) => {
    writeFileSync(join(bin, 'npm'), `#!/bin/sh\n${body}\n`);
    chmodSync(join(bin, 'npm'), 0o755);
  };

  beforeAll(async () => {
    app = await startApp({ env: { HOME: home } });
  });
  afterAll(async () => {
    await app?.stop(true);
    rmSync(root, { recursive: true, force: true });
  });

  it('a task reports its output to its page before it answers once', async () => {
    fakeNpm("echo one; echo two >&2; echo three");
    const outcome = await runTask(app, 'agent_install', { agentType: 'opencode' }, 'reports-1');
    expect(outcome.ok).toEqual({ success: true, stdout: 'one\nthree', stderr: 'two' });
    const mine = outcome.events.filter((e) => e.task === 'reports-1');
    expect(mine.length).toBe(outcome.events.length);
    const text = (stream: string) =>
      mine
        .filter((e) => e.progress.stream === stream)
        .map((e) => e.progress.text)
        .join('');
    expect(text('stdout')).toBe('one\nthree\n');
    expect(text('stderr')).toBe('two\n');
  });

  it('a cancelled task ends the installer with its children and rejects once with "Cancelled"', async () => {
    fakeNpm(`sleep 1000 & echo $! > '${pids}'; echo started; wait`);
    const outcome = await runTask(app, 'agent_install', { agentType: 'opencode' }, 'cancel-1', 'started');
    expect(outcome.failure).toBe('Cancelled');
    const child = Number(readFileSync(pids, 'utf8').trim());
    await waitFor(async () => {
      try {
        return readFileSync(`/proc/${child}/stat`, 'utf8').includes(') Z');
      } catch {
        return true; // gone
      }
    }, 10_000, `the installer's child ${child} to end`);
  });

  // (Far deeper arguments never reach the backend: the engine's page process fails while
  // posting them, before any of the app's code runs.)
  it.each([513, 5000])('arguments nested %i deep are refused and the app goes on', async (depth) => {
    const error = (await app.client.executeAsyncScript(
      `const [depth, done] = arguments;
       let deep = 'x';
       for (let i = 1; i < depth; i++) deep = [deep];
       window.webkit.messageHandlers.kelvra.postMessage({ cmd: 'dir_exists', args: { path: deep } })
         .then(() => done('resolved'), (e) => done(e && e.message !== undefined ? e.message : String(e)));`,
      [depth],
    )) as string;
    expect(error).toBe('invalid arguments for command dir_exists: nested deeper than 512 levels');
    expect(await app.invoke('dir_exists', { path: '/' })).toBe(true);
  });

  it('takes a command name whole, NUL included, and quotes values back in errors by their start only', async () => {
    // The raw bridge's rejection text, exactly.
    const failure = async (cmd: string, args: Record<string, unknown> = {}) =>
      (await app.client.executeAsyncScript(
        `const [cmd, args, done] = arguments;
         window.webkit.messageHandlers.kelvra.postMessage({ cmd, args }).then(() => done('(no error)'), (e) => done(e.message));`,
        [cmd, args],
      )) as string;
    // Cut at the NUL, this name would run dir_exists.
    expect(await failure('dir_exists\u0000junk', { path: '/' })).toBe('Unknown command: dir_exists\\u0000junk');
    expect(await failure('x'.repeat(1_000_000))).toBe(`Unknown command: ${'x'.repeat(80)}\u2026`);
    expect(await failure('clear_storage', { storageType: `S\u0000${'s'.repeat(1_000_000)}` })).toBe(
      `Unknown storage type: S\\u0000${'s'.repeat(73)}\u2026`,
    );
    expect(await failure('pty_create', { cwd: null, terminalId: 'a\u0000b' })).toBe('Invalid terminal id');
  });

  it('a record of strings arrives as its keys and texts, every character kept', async () => {
    const repo = join(root, 'repo');
    mkdirSync(repo);
    const git = (...args: string[]) => execFileSync('git', ['-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', ...args], { cwd: repo, stdio: 'pipe' });
    const before = 'quotes " and \\ backslash\r\n\u0000 nul, tab\t, ünïcödé 😀\n';
    writeFileSync(join(repo, 'f.txt'), before);
    git('init', '-q', '-b', 'main');
    git('add', '-A');
    git('commit', '-q', '-m', 'start');
    // An invalid UTF-8 byte becomes U+FFFD.
    writeFileSync(join(repo, 'f.txt'), Buffer.concat([Buffer.from('{"json": "like"}\n'), Buffer.from([0xff]), Buffer.from('\n')]));
    const args = { rootPath: repo, relativePath: 'f.txt', oldRelativePath: null };
    const raw = await app.client.executeAsyncScript(
      `const [args, done] = arguments;
       window.webkit.messageHandlers.kelvra.postMessage({ cmd: 'project_file_pair', args }).then(done, (e) => done(String(e)));`,
      [args],
    );
    // Keys and texts in turn, not one JSON text.
    expect(raw).toEqual(['path', 'f.txt', 'oldContent', before, 'newContent', '{"json": "like"}\n\ufffd\n']);
    const pair = await app.invoke<Record<string, string>>('project_file_pair', args);
    expect(Object.keys(pair)).toEqual(['path', 'oldContent', 'newContent']);
  });
  it('merges waiting for a repository held by another process leave the other commands answering', async () => {
    const repo = join(root, 'queued');
    mkdirSync(repo);
    const git = (...args: string[]) =>
      execFileSync('git', ['-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', ...args], { cwd: repo, stdio: 'pipe' }).toString();
    git('init', '-q', '-b', 'main');
    // The app's merges commit too.
    git('config', 'user.name', 'E2E');
    git('config', 'user.email', 'e2e@example.com');
    writeFileSync(join(repo, 'start.txt'), 'start\n');
    git('add', '-A');
    git('commit', '-q', '-m', 'base');
    const branches = ['b0', 'b1', 'b2', 'b3', 'b4', 'b5'];
    for (const b of branches) {
      git('switch', '-q', '-c', b, 'main');
      writeFileSync(join(repo, `${b}.txt`), `${b}\n`);
      git('add', '-A');
      git('commit', '-q', '-m', b);
    }
    git('switch', '-q', 'main');
    // Another process holds the repository's turn (the lock file in its Git folder).
    const ready = join(root, 'locked');
    const holder = spawn(
      'flock',
      ['-o', join(repo, '.git', 'kelvra-workspace-turn'), 'sh', '-c', `touch '${ready}'; exec sleep 600`],
      { stdio: 'ignore', detached: true },
    );
    try {
      await waitFor(async () => existsSync(ready), 10_000, 'the other process holding the lock');
      // More merges than the app has workers.
      await app.client.executeScript(
        `const [repo, branches] = arguments;
         window.__queuedMerges = branches.map((b) =>
           window.webkit.messageHandlers.kelvra
             .postMessage({ cmd: 'git_lens_merge_branch', args: { rootPath: repo, fromBranch: b, toBranch: 'main' } })
             .then((r) => JSON.parse(r), (e) => 'rejected: ' + e));`,
        [repo, branches],
      );
      // A query answers meanwhile (read-only ones never wait for the repository).
      const status = await app.invoke<{ branch: string | null }>('project_status', { rootPath: repo });
      expect(status.branch).toBe('main');
      expect(git('log', '-1', '--format=%s')).toBe('base\n');
    } finally {
      if (holder.pid !== undefined) process.kill(-holder.pid, 'SIGKILL');
    }
    const results = await app.client.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.all(window.__queuedMerges).then(done);`,
      [],
    );
    expect(results).toEqual(branches.map(() => expect.objectContaining({ success: true })));
    expect(git('ls-files', 'b*.txt').split('\n').filter(Boolean).sort()).toEqual(branches.map((b) => `${b}.txt`));
  });
});
