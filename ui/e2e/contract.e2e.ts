import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARGS } from '../bridge/commands';
import { APP_BINARY } from './harness';

describe('command contract', () => {
  it('the page contract names exactly the backend table with the same argument kinds', () => {
    const table = JSON.parse(execFileSync(APP_BINARY, ['invoke', '--list'], { encoding: 'utf8' })) as {
      name: string;
      args: Record<string, string>;
    }[];
    const backend = Object.fromEntries(table.map((c) => [c.name, c.args]));
    expect(backend).toEqual(COMMAND_ARGS);
  });
});
