// The terminal view's only coupling to agent recognition, agent runs and resume commands.
// The main window's composition root builds one set from the agent catalog and the
// activity detection and hands it to the terminal registry; `plainTerminalHooks` keeps a
// plain terminal working on its own (and is what tests start from).
import type { AgentEventPayload } from '../bridge/events';
import type { ForegroundProcess } from '../bridge/types';
import type { TerminalSession } from '../stores/sessionStore';
import type { TerminalScreen } from './screen';

export interface TerminalHooks {
  /** Given a raw chunk of a terminal's output, returns the text to draw. */
  outputFilter(terminalId: string, chunk: string): string;
  /** Whether the terminal runs a known agent (its record's or the recognised one). */
  hasKnownAgent(terminalId: string): boolean;
  /**
   * Opens or joins the terminal's agent run before a line ending is sent; `screen` is the
   * terminal's screen at that moment, null without one; `typed` the line as the user typed
   * it (null when the keys alone do not tell it: the screen's input line then holds it).
   */
  runStart(terminalId: string, screen: TerminalScreen | null, typed: string | null): Promise<void>;
  /** The terminal's widget has parsed a write; `screen` is what it shows now. */
  screenChanged(terminalId: string, screen: TerminalScreen): void;
  /** What runs in the terminal's foreground now (`null`: its shell waits at the prompt). */
  foregroundChanged(terminalId: string, foreground: ForegroundProcess | null): void;
  /** The agent in the terminal reported one of its own events through its hook. */
  agentEvent(terminalId: string, event: AgentEventPayload): void;
  /** Drops per-terminal bookkeeping when a terminal is removed. */
  terminalRemoved(terminalId: string): void;
  /** The command line "Restore" types, if any; `folder` is the terminal's folder. */
  resumeCommand(session: TerminalSession, folder: string | undefined): string | undefined;
  /** The display label of a terminal's agent. */
  agentLabel(agentType: string): string;
}

export const plainTerminalHooks: Readonly<TerminalHooks> = Object.freeze({
  outputFilter: (_id: string, chunk: string) => chunk,
  hasKnownAgent: () => false,
  runStart: () => Promise.resolve(),
  screenChanged: () => {},
  foregroundChanged: () => {},
  agentEvent: () => {},
  terminalRemoved: () => {},
  resumeCommand: () => undefined,
  agentLabel: (agentType: string) => agentType,
});
