import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { terminalHooks } from '../terminal/hooks';
import { terminalOutputTails } from './recognition';
import { installAgentTerminalHooks } from './terminalHooks';

const saved = { ...terminalHooks };

const record = (id: string, agentType?: string): TerminalSession => ({
  id,
  workspaceId: 'w',
  title: id,
  agentType,
  createdAt: '2026-01-01T00:00:00.000Z',
});

beforeEach(() => {
  useSessionStore.setState({ sessions: [record('agent', 'codex'), record('plain', 'shell'), record('typed', 'shell')] });
  installAgentTerminalHooks();
});
afterEach(() => {
  Object.assign(terminalHooks, saved);
  for (const id of ['agent', 'plain', 'typed']) terminalOutputTails.forget(id);
});

describe('terminal hooks of the catalog', () => {
  it('a terminal has a known agent by its record or by what it printed', () => {
    terminalOutputTails.feed('typed', 'Welcome to Claude Code v2.0.14');
    expect(terminalHooks.hasKnownAgent('agent')).toBe(true);
    expect(terminalHooks.hasKnownAgent('plain')).toBe(false);
    expect(terminalHooks.hasKnownAgent('typed')).toBe(true);
    expect(terminalHooks.hasKnownAgent('gone')).toBe(false);
  });

  it('gives resume commands and labels from the catalog', () => {
    expect(terminalHooks.resumeCommand(record('agent', 'opencode'), '/p q')).toBe("opencode --continue '/p q'");
    expect(terminalHooks.resumeCommand(record('plain', 'shell'), '/p')).toBeUndefined();
    expect(terminalHooks.agentLabel('gemini')).toBe('Gemini CLI');
    expect(terminalHooks.agentLabel('aider')).toBe('aider');
  });
});
