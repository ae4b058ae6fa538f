// Starts the model stand-in (tests/agents/model-standin) as a child process on a free
// loopback port and reads what it logged: when each response began and really ended.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

export const STANDIN_SERVER = resolve(__dirname, '..', '..', '..', 'tests', 'agents', 'model-standin', 'server.mjs');

export interface StandinEntry {
  at: number;
  event: 'http' | 'begin' | 'turn' | 'end' | 'error';
  agent?: string;
  prompt?: string;
  scenario?: string;
  turn?: number;
  path?: string;
  message?: string;
}

export interface Standin {
  port: number;
  log: string;
  entries(): StandinEntry[];
  stop(): void;
}

export async function startStandin(folder: string, project: string): Promise<Standin> {
  const log = join(folder, 'standin.log');
  const child: ChildProcess = spawn(process.execPath, [STANDIN_SERVER, '--port', '0', '--log', log, '--project', project], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const port = await new Promise<number>((res, rej) => {
    let out = '';
    child.stdout?.on('data', (d) => {
      out += String(d);
      const line = out.split('\n')[0];
      if (out.includes('\n')) res((JSON.parse(line) as { port: number }).port);
    });
    child.on('exit', (code) => rej(new Error(`the model stand-in exited (status ${code}) before it listened`)));
  });
  return {
    port,
    log,
    entries() {
      if (!existsSync(log)) return [];
      return readFileSync(log, 'utf8')
        .split('\n')
        .filter((l) => l.trim() !== '')
        .map((l) => JSON.parse(l) as StandinEntry);
    },
    stop() {
      child.kill('SIGTERM');
    },
  };
}
