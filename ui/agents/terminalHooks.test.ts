import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { terminalRecord } from '../stores/records.testutil';
import { useSessionStore } from '../stores/sessionStore';
import { terminalOutputTails } from './recognition';
import { agentTerminalHooks } from './terminalHooks';

const hooks = agentTerminalHooks();

beforeEach(() => {
  useSessionStore.setState({
    sessions: [
      terminalRecord('agent', 'w', { agentType: 'codex' }),
      terminalRecord('plain', 'w', { agentType: 'shell' }),
      terminalRecord('typed', 'w', { agentType: 'shell' }),
    ],
  });
});
afterEach(() => {
  for (const id of ['agent', 'plain', 'typed']) terminalOutputTails.forget(id);
});

describe('terminal hooks of the catalog', () => {
  it('a terminal has a known agent by its record or by what it printed', () => {
    terminalOutputTails.feed('typed', 'Welcome to Claude Code v2.0.14');
    expect(hooks.hasKnownAgent('agent')).toBe(true);
    expect(hooks.hasKnownAgent('plain')).toBe(false);
    expect(hooks.hasKnownAgent('typed')).toBe(true);
    expect(hooks.hasKnownAgent('gone')).toBe(false);
  });

  it('the foreground the backend reports decides, whatever the output says', () => {
    terminalOutputTails.feed('typed', 'Welcome to Claude Code v2.0.14');
    hooks.foregroundChanged('typed', null);
    hooks.foregroundChanged('agent', null);
    expect(hooks.hasKnownAgent('typed')).toBe(false);
    expect(hooks.hasKnownAgent('agent')).toBe(false);
    hooks.foregroundChanged('plain', { pid: 9, name: 'node', argv: ['node', '/usr/bin/gemini'], agentType: 'gemini' });
    expect(hooks.hasKnownAgent('plain')).toBe(true);
  });

  it('gives resume commands and labels from the catalog', () => {
    expect(hooks.resumeCommand(terminalRecord('agent', 'w', { agentType: 'opencode' }), '/p q')).toBe("opencode --continue '/p q'");
    expect(hooks.resumeCommand(terminalRecord('plain', 'w', { agentType: 'shell' }), '/p')).toBeUndefined();
    expect(hooks.agentLabel('gemini')).toBe('Gemini CLI');
    expect(hooks.agentLabel('aider')).toBe('aider');
  });
});
