// The history store: command history entries, newest first, at most 1000. The page loads
// the document at start-up; nothing adds entries today, so it is only ever cleared.
import { create } from 'zustand';
import { isPlainObject, newId } from './ids';
import { loadDocument, logSaveFailure, storageService, type Repaired } from './storageService';

export const MAX_HISTORY_ENTRIES = 1000;

export interface HistoryEntry {
  id: string;
  workspaceId: string;
  command: string;
  output: string;
  timestamp: number;
  [unknownKey: string]: unknown;
}

interface HistoryDocument {
  entries: HistoryEntry[];
}

export interface HistoryState extends HistoryDocument {
  isHydrated: boolean;
  hydrate(): Promise<void>;
  addEntry(entry: { workspaceId: string; command: string; output: string }): HistoryEntry;
}

export function repairHistoryDocument(value: unknown): Repaired<HistoryDocument> {
  if (!isPlainObject(value)) return { state: { entries: [] }, rejected: true };
  const raw = value.entries;
  return {
    state: { entries: Array.isArray(raw) ? (raw as HistoryEntry[]) : [] },
    rejected: raw !== undefined && !Array.isArray(raw),
  };
}

export const useHistoryStore = create<HistoryState>()((set, get) => ({
  entries: [],
  isHydrated: false,

  async hydrate() {
    const doc = await loadDocument('history', repairHistoryDocument, () => ({ entries: [] }));
    set({ ...doc, isHydrated: true });
  },

  addEntry(fields) {
    const entry: HistoryEntry = {
      id: newId(),
      workspaceId: fields.workspaceId,
      command: fields.command,
      output: fields.output,
      timestamp: Date.now(),
    };
    const entries = [entry, ...get().entries].slice(0, MAX_HISTORY_ENTRIES);
    set({ entries });
    storageService.save('history', JSON.stringify({ entries })).catch(logSaveFailure('history'));
    return entry;
  },
}));
