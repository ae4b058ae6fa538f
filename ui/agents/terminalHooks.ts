// The catalog's part of the terminal view's hooks: the known-agent test for line endings,
// the resume command that "Restore" types, and agent labels. Feeding output into the
// recognition tails (and dropping them) is the activity detection's output filter, which
// works on the same tails (terminalOutputTails).
import { useSessionStore } from '../stores/sessionStore';
import { installTerminalHooks } from '../terminal/hooks';
import { agentLabel } from './catalog';
import { terminalAgent } from './recognition';
import { resumeCommandFor } from './resumeCommand';

function recordAgentType(terminalId: string): string | undefined {
  return useSessionStore.getState().sessions.find((s) => s.id === terminalId)?.agentType;
}

export function installAgentTerminalHooks(): void {
  installTerminalHooks({
    hasKnownAgent: (terminalId) => terminalAgent(terminalId, recordAgentType(terminalId)) !== undefined,
    resumeCommand: (session, path) => resumeCommandFor(session, path),
    agentLabel: (agentType) => agentLabel(agentType),
  });
}
