// Which agent program runs in the foreground of each terminal, as the backend knows it from
// the pseudo-terminal (its foreground process group and that group's command line). The
// text a terminal prints can name an agent without one running (a shell echoing "the
// Gemini integration", `htop` listing an `opencode` process, a shell after the agent
// exited); the foreground process cannot. Whoever learns the fact (the backend's
// foreground notices) calls `setTerminalForeground`; agent recognition asks
// `foregroundAgent`. A terminal the backend has said nothing about is unknown, and then
// recognition goes by the text alone.
import { create } from 'zustand';

interface ForegroundState {
  /** Terminal id → the catalog id of the agent in its foreground, or null for none. */
  terminals: Readonly<Record<string, string | null>>;
}

export const useForegroundStore = create<ForegroundState>()(() => ({ terminals: {} }));

/**
 * Records what runs in a terminal's foreground now: an agent's catalog id, or null when no
 * agent program does (a shell, or any other program).
 */
export function setTerminalForeground(terminalId: string, agent: string | null): void {
  const terminals = useForegroundStore.getState().terminals;
  if (terminals[terminalId] === agent) return;
  useForegroundStore.setState({ terminals: { ...terminals, [terminalId]: agent } });
}

/** The agent in a terminal's foreground; null when none runs, undefined when not known. */
export function foregroundAgent(terminalId: string): string | null | undefined {
  const terminals = useForegroundStore.getState().terminals;
  return terminalId in terminals ? terminals[terminalId] : undefined;
}

/** Drops a removed terminal. */
export function forgetForeground(terminalId: string): void {
  const terminals = useForegroundStore.getState().terminals;
  if (!(terminalId in terminals)) return;
  const next = { ...terminals };
  delete next[terminalId];
  useForegroundStore.setState({ terminals: next });
}
