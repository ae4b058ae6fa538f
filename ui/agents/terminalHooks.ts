// The catalog's part of the terminal view's hooks: the known-agent test for line endings,
// what runs in each terminal's foreground (which gates it), the resume command that
// "Restore" types, and agent labels. Feeding output into the
// recognition tails (and dropping them) is the activity detection's output filter, which
// works on the same tails (terminalOutputTails).
import { sessionById, useSessionStore } from '../stores/sessionStore';
import type { TerminalHooks } from '../terminal/hooks';
import { agentLabel } from './catalog';
import { setTerminalForeground } from './foreground';
import { terminalAgent } from './recognition';
import { resumeCommandFor } from './resumeCommand';

export function agentTerminalHooks(): Pick<
  TerminalHooks,
  'hasKnownAgent' | 'foregroundChanged' | 'resumeCommand' | 'agentLabel'
> {
  return {
    foregroundChanged: (terminalId, foreground) => setTerminalForeground(terminalId, foreground?.agentType ?? null),
    hasKnownAgent: (terminalId) =>
      terminalAgent(terminalId, sessionById(useSessionStore.getState(), terminalId)?.agentType) !== undefined,
    resumeCommand: (session, folder) => resumeCommandFor(session, folder),
    agentLabel: (agentType) => agentLabel(agentType),
  };
}
