// The agent-run signals of one page run, apart from the saved activity feed: the number of
// open agent runs, the last run completion and whether the user has acknowledged it (the
// desktop pet and the review panel react to these), and the request to show a file in the
// review panel. Nothing here is saved.
import { create } from 'zustand';
import { newId } from './ids';

export interface FileNavigationRequest {
  id: string;
  workspaceId: string;
  sessionId?: string;
  rootPath: string;
  relativePath: string;
}

export interface RunCompletion {
  id: string;
  at: number;
  exitCode: number;
  agentLabel: string;
  sessionId: string;
}

export interface RunSignalsState {
  fileNavigationRequest: FileNavigationRequest | null;
  lastRunCompletion: RunCompletion | null;
  acknowledgedRunCompletionId: string | null;
  /** Open agent runs that were counted, never below 0. */
  activeAgentRunCount: number;
  requestFileNavigation(request: Omit<FileNavigationRequest, 'id'>): void;
  /** Clears the request only when it is still the one with this id. */
  clearFileNavigationRequest(id: string): void;
  /** A fresh, unacknowledged completion. */
  notifyRunCompleted(sessionId: string, exitCode: number, agentLabel: string): void;
  beginAgentRun(): void;
  endAgentRun(): void;
  acknowledgeRunCompletion(): void;
}

export const useRunSignalsStore = create<RunSignalsState>()((set, get) => ({
  fileNavigationRequest: null,
  lastRunCompletion: null,
  acknowledgedRunCompletionId: null,
  activeAgentRunCount: 0,

  requestFileNavigation(request) {
    set({ fileNavigationRequest: { ...request, id: newId() } });
  },

  clearFileNavigationRequest(id) {
    if (get().fileNavigationRequest?.id === id) set({ fileNavigationRequest: null });
  },

  notifyRunCompleted(sessionId, exitCode, agentLabel) {
    set({
      lastRunCompletion: { id: newId(), at: Date.now(), exitCode, agentLabel, sessionId },
      acknowledgedRunCompletionId: null,
    });
  },

  beginAgentRun() {
    set({ activeAgentRunCount: get().activeAgentRunCount + 1 });
  },

  endAgentRun() {
    set({ activeAgentRunCount: Math.max(0, get().activeAgentRunCount - 1) });
  },

  acknowledgeRunCompletion() {
    const last = get().lastRunCompletion;
    if (last && last.id !== get().acknowledgedRunCompletionId) set({ acknowledgedRunCompletionId: last.id });
  },
}));
