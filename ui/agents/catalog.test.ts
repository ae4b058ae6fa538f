import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import type { TerminalSession } from '../stores/sessionStore';
import catalogFile from '../../resources/agents.json';
import {
  AGENTS,
  agentLabel,
  BUILDER_IDS,
  DEFAULT_AGENT_ID,
  detectableAgents,
  expandSettings,
  findAgent,
  pickerOrder,
  shellQuote,
} from './catalog';
import { resumeCommandFor } from './resumeCommand';
import { workspaceRecord } from '../stores/records.testutil';
import { terminalFolder } from '../stores/selectors';

const agent = (id: string) => {
  const a = findAgent(id);
  if (!a) throw new Error(`no agent ${id}`);
  return a;
};

describe('quoting rule', () => {
  const values = ['plain', 'a b', "it's", "'", "''", '$HOME', '"$(id)"', '\\', '*', 'a\nb', '', ' lead', '-n'];

  it.each(values)('the shell receives %j as one unchanged word', (value) => {
    // printf prints each argument between brackets: exactly one pair means one word.
    const out = execFileSync('sh', ['-c', `printf '[%s]' ${shellQuote(value)}`], { encoding: 'utf8' });
    expect(out).toBe(`[${value}]`);
  });

  it('replaces a single quote by close, double-quoted quote, reopen', () => {
    expect(shellQuote("it's")).toBe(`'it'"'"'s'`);
    expect(shellQuote('/srv/my app')).toBe("'/srv/my app'");
  });
});

describe('catalog', () => {
  it('lists the agents in catalog order with OpenCode as default and first in the picker', () => {
    expect(AGENTS.map((a) => a.id)).toEqual(['opencode', 'claude', 'codex', 'gemini', 'cursor-agent', 'agy', 'amp', 'shell']);
    expect(DEFAULT_AGENT_ID).toBe('opencode');
    expect(pickerOrder().map((a) => a.id)).toEqual(AGENTS.map((a) => a.id));
    expect(detectableAgents().map((a) => a.id)).toEqual(['opencode', 'claude', 'codex', 'gemini', 'cursor-agent', 'agy', 'amp']);
  });

  it('has command-line builders for exactly the agents of the catalog file', () => {
    expect([...BUILDER_IDS].sort()).toEqual(catalogFile.agents.map((a) => a.id).sort());
  });

  it('labels an id by the catalog, else the id itself, else "Agent"', () => {
    expect(agentLabel('claude')).toBe('Claude Code');
    expect(agentLabel('shell')).toBe('Plain Shell');
    expect(agentLabel('aider')).toBe('aider');
    expect(agentLabel(undefined)).toBe('Agent');
    expect(agentLabel('')).toBe('Agent');
    expect(findAgent('aider')).toBeUndefined();
  });

  it('offers install lines for five agents, the Cursor Agent line built from the address setting', () => {
    const lines = Object.fromEntries(AGENTS.map((a) => [a.id, a.installCommand]));
    expect(lines).toEqual({
      opencode: 'npm install -g opencode-ai',
      claude: 'npm install -g @anthropic-ai/claude-code',
      codex: undefined,
      gemini: 'npm install -g @google/gemini-cli',
      'cursor-agent': `curl ${catalogFile.settings.cursorAgentInstallScriptUrl} -fsS | bash`,
      agy: undefined,
      amp: 'npm install -g @ampcode/cli',
      shell: undefined,
    });
    // The address goes into a shell line unquoted, so it may hold only URL characters.
    expect(catalogFile.settings.cursorAgentInstallScriptUrl).toMatch(/^https:\/\/[A-Za-z0-9._~:/-]+$/);
    expect(() => expandSettings('curl {nope}', {})).toThrow('Unknown catalog setting: nope');
  });
});

describe('command lines', () => {
  const path = '/srv/my app';
  // id, start, resume latest, resume session "s 1" (all with the path given)
  const table: [string, string, string | undefined, string | undefined][] = [
    ['opencode', "opencode '/srv/my app'", "opencode --continue '/srv/my app'", "opencode --session 's 1' '/srv/my app'"],
    ['claude', 'claude', 'claude --continue', "claude --resume 's 1'"],
    ['codex', 'codex', 'codex resume --last', "codex resume 's 1'"],
    ['gemini', 'gemini', 'gemini --resume latest', "gemini --resume 's 1'"],
    ['cursor-agent', 'cursor-agent', 'cursor-agent --continue', "cursor-agent --resume 's 1'"],
    ['agy', 'agy', 'agy --continue', "agy --conversation 's 1'"],
    ['amp', 'amp', undefined, undefined],
    ['shell', '', undefined, undefined],
  ];

  it.each(table)('%s', (id, start, latest, session) => {
    const a = agent(id);
    expect(a.startCommand(path)).toBe(start);
    expect(a.resumeLatestCommand?.(path)).toBe(latest);
    expect(a.resumeSessionCommand?.('s 1', path)).toBe(session);
  });

  it('OpenCode without a path is typed alone', () => {
    expect(agent('opencode').startCommand()).toBe('opencode');
    expect(agent('opencode').resumeLatestCommand?.(undefined)).toBe('opencode --continue');
    expect(agent('opencode').resumeSessionCommand?.("it's")).toBe(`opencode --session 'it'"'"'s'`);
  });

  it('only agents with a latest-resume line support auto resume', () => {
    for (const a of AGENTS) expect(a.supportsAutoResume).toBe(a.resumeLatestCommand !== undefined);
  });
});

describe('resume command of a restored terminal', () => {
  const record = (changes: Partial<TerminalSession>): TerminalSession => ({
    id: 't1',
    workspaceId: 'w1',
    title: 'T',
    createdAt: '2026-01-01T00:00:00.000Z',
    ...changes,
  });

  it.each([
    ['session id wins', { agentType: 'claude', agentSessionId: 'abc' }, '/ws', "claude --resume 'abc'"],
    ['latest without a session id', { agentType: 'codex' }, '/ws', 'codex resume --last'],
    ['own source path before the workspace path', { agentType: 'opencode', sourcePath: '/src/a' }, '/ws', "opencode --continue '/src/a'"],
    ['workspace path when the record has none', { agentType: 'opencode', agentSessionId: 'x' }, '/ws', "opencode --session 'x' '/ws'"],
    ['no path at all', { agentType: 'opencode' }, undefined, 'opencode --continue'],
    ['Amp has none', { agentType: 'amp', agentSessionId: 'x' }, '/ws', undefined],
    ['plain shell has none', { agentType: 'shell' }, '/ws', undefined],
    ['unknown agent has none', { agentType: 'aider' }, '/ws', undefined],
    ['no agent has none', {}, '/ws', undefined],
  ] as const)('%s', (_name, changes, workspacePath, expected) => {
    const session = record(changes);
    const folder = terminalFolder(session, { workspaces: [workspaceRecord('w1', { path: workspacePath })] });
    expect(resumeCommandFor(session, folder ?? undefined)).toBe(expected);
  });
});
