// The catalog's part of the terminal view's hooks: the known-agent test for line endings,
// what runs in each terminal's foreground (which gates it), the resume command that
// "Restore" types, and agent labels. Feeding output into the
// recognition tails (and dropping them) is the activity detection's output filter, which
// works on the same tails (terminalOutputTails).
import { sessionById, useSessionStore } from '../stores/sessionStore';
import type { TerminalHooks } from '../terminal/hooks';
import { agentLabel, SHELL_AGENT_ID } from './catalog';
import { setTerminalForeground } from './foreground';
import { terminalAgent } from './recognition';
import { resumeCommandFor } from './resumeCommand';

export function agentTerminalHooks(): Pick<
  TerminalHooks,
  'hasKnownAgent' | 'foregroundChanged' | 'resumeCommand' | 'agentLabel'
> {
  return {
    // A job the catalog cannot place (a wrapper script, a launcher it does not know) runs the
    // terminal's own agent, if the terminal was started for one; the shell itself runs none.
    foregroundChanged: (terminalId, foreground) => {
      const own = sessionById(useSessionStore.getState(), terminalId)?.agentType;
      const fallback = own && own !== SHELL_AGENT_ID ? own : null;
      setTerminalForeground(terminalId, foreground ? (foreground.agentType ?? fallback) : null);
    },
    hasKnownAgent: (terminalId) =>
      terminalAgent(terminalId, sessionById(useSessionStore.getState(), terminalId)?.agentType) !== undefined,
    resumeCommand: (session, folder) => resumeCommandFor(session, folder),
    agentLabel: (agentType) => agentLabel(agentType),
  };
}
