// SIGTERM or SIGHUP (a logout, the parent terminal closed) to the running window app: it
// leaves its event loop, closes every terminal with all the terminal started (background
// jobs, jobs that ignore SIGHUP) and ends of that signal; a process that left the terminal's
// session with setsid keeps running.
import { readdirSync, readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';

let app: AppSession | undefined;
const leftovers: number[] = [];

afterEach(async () => {
  await app?.stop(true);
  app = undefined;
  for (const pid of leftovers.splice(0)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});

interface ProcStat {
  state: string;
  session: number;
}

/** State and session id of a process from /proc; null once it no longer exists. */
function procStat(pid: number): ProcStat | null {
  let text: string;
  try {
    text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { state: fields[0], session: Number(fields[3]) };
}

function running(pid: number): boolean {
  const stat = procStat(pid);
  return stat !== null && stat.state !== 'Z' && stat.state !== 'X';
}

/** Running processes whose session id is `sid`. */
function runningInSession(sid: number): number[] {
  const pids = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  return pids.filter((pid) => procStat(pid)?.session === sid && running(pid));
}

describe('ending the app with a signal', () => {
  it.each(['SIGTERM', 'SIGHUP'] as const)('%s closes every terminal and what it started, then ends', async (signal) => {
    app = await startApp({ env: { KELVRA_WORKSPACE_SHELL: '/bin/sh', HISTFILE: '/dev/null' } });
    const session = app;
    const id = await session.invoke<number>('pty_create', { cwd: null });
    await session.invoke('pty_write', {
      id,
      data:
        `echo "PIDS$((0)):$$:$PPID:"; sleep 1000 & (trap '' HUP; exec sleep 1000) & ` +
        `setsid sh -c 'echo "SURVIVOR$((0)):$$:"; exec sleep 1000' &\n`,
    });
    let output = '';
    const pids = await waitFor(
      async () => {
        output += (await session.invoke<{ data: string }>('pty_read', { id })).data;
        const shell = /PIDS0:(\d+):(\d+):/.exec(output);
        const survivor = /SURVIVOR0:(\d+):/.exec(output);
        return shell && survivor
          ? { shell: Number(shell[1]), app: Number(shell[2]), survivor: Number(survivor[1]) }
          : null;
      },
      20_000,
      'the pids of the shell, the app and the survivor',
    );
    if (!pids) throw new Error('no pids');
    leftovers.push(pids.survivor);
    await waitFor(async () => runningInSession(pids.shell).length === 3, 20_000, 'both jobs running');

    process.kill(pids.app, signal);
    await waitFor(async () => !running(pids.app), 20_000, 'the app to end');
    const left = runningInSession(pids.shell);
    // What was left, and what the app said while ending, explain a failure here.
    const describeLeft = left
      .map((pid) => {
        let cmd = '?';
        try {
          cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
        } catch {
          // gone meanwhile
        }
        return `${pid} ${JSON.stringify(procStat(pid))} ${cmd}`;
      })
      .join('\n');
    expect(left, `${describeLeft}\n---- app output ----\n${session.output()}`).toEqual([]);
    expect(running(pids.shell)).toBe(false);
    expect(running(pids.survivor)).toBe(true);
    expect(procStat(pids.survivor)?.session).toBe(pids.survivor);
  });
});
