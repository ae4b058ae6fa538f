// The command line that brings a restored terminal's agent back: its own conversation when
// the record knows the agent's session id, else the agent's latest one.
import type { TerminalSession } from '../stores/sessionStore';
import { findAgent } from './catalog';

/**
 * The resume command line for `session`, or undefined when its agent has none (Amp, the
 * plain shell, an unknown id). `folder` is the terminal's folder (`terminalFolder`).
 */
export function resumeCommandFor(session: TerminalSession, folder?: string): string | undefined {
  const agent = findAgent(session.agentType);
  if (!agent) return undefined;
  const path = folder || undefined;
  if (session.agentSessionId && agent.resumeSessionCommand) {
    return agent.resumeSessionCommand(session.agentSessionId, path);
  }
  return agent.resumeLatestCommand?.(path);
}
