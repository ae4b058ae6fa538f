// The terminal view's only coupling to agent recognition, agent runs and resume commands.
// Those subsystems install their functions here; the defaults keep a plain terminal
// working on its own.
import type { TerminalSession } from '../stores/sessionStore';

export interface TerminalHooks {
  /** Given a raw chunk of a terminal's output, returns the text to draw. */
  outputFilter(terminalId: string, chunk: string): string;
  /** Whether the terminal runs a known agent (its record's or the recognised one). */
  hasKnownAgent(terminalId: string): boolean;
  /** Opens or joins the terminal's agent run before a line ending is sent. */
  runStart(terminalId: string): Promise<void>;
  /** Drops per-terminal bookkeeping when a terminal is removed. */
  terminalRemoved(terminalId: string): void;
  /** The command line "Restore" types, if any. */
  resumeCommand(session: TerminalSession, path: string | undefined): string | undefined;
  /** The display label of a terminal's agent. */
  agentLabel(agentType: string): string;
}

export const terminalHooks: TerminalHooks = {
  outputFilter: (_id, chunk) => chunk,
  hasKnownAgent: () => false,
  runStart: () => Promise.resolve(),
  terminalRemoved: () => {},
  resumeCommand: () => undefined,
  agentLabel: (agentType) => agentType,
};

export function installTerminalHooks(hooks: Partial<TerminalHooks>): void {
  Object.assign(terminalHooks, hooks);
}
