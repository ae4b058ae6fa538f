// Shared helpers of the application benchmarks: a virtual display, process memory, and a
// WebDriver session on the real app.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const ROOT = new URL('..', import.meta.url).pathname;

export async function withDisplay(fn, screen = '1400x900x24') {
  if (process.env.DISPLAY && !process.env.CI) return fn();
  // Xvfb picks a free display number and writes it on descriptor 3 once it accepts clients.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with status ${code}`)));
  });
  process.env.DISPLAY = `:${number}`;
  try {
    return await fn();
  } finally {
    xvfb.kill();
  }
}

export function tempHome() {
  return mkdtempSync(join(tmpdir(), 'kelvra-bench-'));
}

function children(pid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(name));
    } catch {
      // process ended meanwhile
    }
  }
  return out;
}

/** RSS and PSS in MiB of `pid` and all its descendants. */
export function treeMemory(pid) {
  const pids = [pid];
  for (let i = 0; i < pids.length; i++) pids.push(...children(pids[i]));
  let rss = 0;
  let pss = 0;
  for (const p of pids) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return { processes: pids.length, rssMiB: rss / 1024, pssMiB: pss / 1024 };
}

export async function freePort() {
  return new Promise((res) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

export async function webdriverSession(app, env) {
  const mod = await import(pathToFileURL(join(ROOT, 'ui/node_modules/webdriver/build/node.js')).href);
  const WebDriver = mod.default;
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
  // The app is the driver's child and writes to the same standard error; its last words
  // explain a session that ends early.
  let output = '';
  driver.stderr.on('data', (d) => (output = (output + String(d)).slice(-20_000)));
  driver.on('exit', (code, signal) => (output += `\nWebKitWebDriver exited (${signal ?? `status ${code}`})\n`));
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  const client = await WebDriver.newSession({
    hostname: '127.0.0.1',
    port,
    path: '/',
    logLevel: 'error',
    capabilities: {
      browserName: 'kelvra-workspace',
      'wdio:enforceWebDriverClassic': true,
      'webkitgtk:browserOptions': { binary: app, args: ['--automation'] },
    },
  });
  await client.navigateTo('kelvra://app/');
  return {
    client,
    output: () => output,
    async stop() {
      try {
        await client.deleteSession();
      } catch {
        // gone
      }
      driver.kill();
    },
  };
}

/** `pid` and all its descendants. */
export function treePids(pid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone
    }
  }
  const pids = [pid];
  for (let i = 0; i < pids.length; i++) for (const [p, pp] of parents) if (pp === pids[i]) pids.push(p);
  return pids;
}

/** CPU ticks (user + system) used so far by each process of the tree, with its name. */
export function treeTicks(pid) {
  const ticks = new Map();
  for (const p of treePids(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      ticks.set(p, { name, ticks: Number(f[11]) + Number(f[12]) });
    } catch {
      // gone
    }
  }
  return ticks;
}

export function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

export function percentile(values, p) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((s.length * p) / 100))];
}

export function sh(cmd, args) {
  return execFileSync(cmd, args, { encoding: 'utf8' });
}
