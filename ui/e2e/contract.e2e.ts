// The page's contract (bridge/commands.ts, bridge/types.ts) against the backend's own table:
// the same commands with the same argument kinds, result shapes and progress shapes, and the
// same records with the same keys in the same order. The backend checks every result it
// sends against its declared shape, so together the two checks hold the page's types to what
// actually arrives.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { COMMANDS } from '../bridge/commands';
import { RECORDS } from '../bridge/types';
import { APP_BINARY } from './harness';

function invokeJson(flag: string): unknown {
  return JSON.parse(execFileSync(APP_BINARY, ['invoke', flag], { encoding: 'utf8' }));
}

describe('command contract', () => {
  it('the page contract names exactly the backend table with the same arguments and shapes', () => {
    const table = invokeJson('--list') as {
      name: string;
      args: Record<string, string>;
      result: string;
      progress?: string;
    }[];
    const backend = Object.fromEntries(
      table.map((c) => [
        c.name,
        { args: c.args, result: c.result, ...(c.progress !== undefined ? { progress: c.progress } : {}) },
      ]),
    );
    expect(backend).toEqual(COMMANDS);
  });

  it('the page names exactly the backend records, each with the same keys in the same order', () => {
    const records = invokeJson('--records') as Record<string, Record<string, string>>;
    expect(records).toEqual(RECORDS);
    const order = (all: Record<string, Record<string, string>>) =>
      Object.fromEntries(Object.entries(all).map(([name, fields]) => [name, Object.entries(fields)]));
    expect(order(records)).toEqual(order(RECORDS));
  });
});
