// The catalog's part of the terminal view's hooks: agent recognition on every chunk, the
// known-agent test for line endings, resume commands and labels. The activity detection
// builds its output filter on the same tails (terminalOutputTails).
import { useSessionStore } from '../stores/sessionStore';
import { installTerminalHooks } from '../terminal/hooks';
import { agentLabel } from './catalog';
import { terminalAgent, terminalOutputTails } from './recognition';
import { resumeCommandFor } from './resumeCommand';

function recordAgentType(terminalId: string): string | undefined {
  return useSessionStore.getState().sessions.find((s) => s.id === terminalId)?.agentType;
}

export function installAgentTerminalHooks(): void {
  installTerminalHooks({
    outputFilter(terminalId, chunk) {
      terminalOutputTails.feed(terminalId, chunk);
      return chunk;
    },
    hasKnownAgent: (terminalId) => terminalAgent(terminalId, recordAgentType(terminalId)) !== undefined,
    terminalRemoved: (terminalId) => terminalOutputTails.forget(terminalId),
    resumeCommand: (session, path) => resumeCommandFor(session, path),
    agentLabel: (agentType) => agentLabel(agentType),
  });
}
