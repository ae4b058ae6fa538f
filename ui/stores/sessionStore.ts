// SessionStore: every terminal record of every workspace, in creation order, and the one
// active terminal of the window. Every change saves the whole terminals document.
import { create } from 'zustand';
import { isPlainObject, newId, nowIso, orderKeys, type JsonObject } from './ids';
import { loadDocument, logSaveFailure, storageService, type Repaired } from './storageService';

export type AgentStatus = 'running' | 'idle' | 'resumable';

export interface TerminalSession {
  id: string;
  workspaceId: string;
  title: string;
  sourcePath?: string;
  initCommand?: string;
  agentType?: string;
  agentSessionId?: string;
  agentCommand?: string;
  agentStatus?: AgentStatus;
  lastPrompt?: string;
  previousScrollback?: string;
  autoResume?: boolean;
  createdAt: string;
  [unknownKey: string]: unknown;
}

export const SESSION_KEYS = [
  'id', 'workspaceId', 'title', 'sourcePath', 'initCommand', 'agentType', 'agentSessionId',
  'agentCommand', 'agentStatus', 'lastPrompt', 'previousScrollback', 'autoResume', 'createdAt',
] as const;

export interface SessionOptions {
  title?: string;
  agentType?: string;
  agentSessionId?: string;
  agentCommand?: string;
  agentStatus?: AgentStatus;
  lastPrompt?: string;
  previousScrollback?: string;
  autoResume?: boolean;
}

interface SessionsDocument {
  sessions: TerminalSession[];
  activeSessionId: string | null;
}

export interface SessionState extends SessionsDocument {
  isHydrated: boolean;
  hydrate(): Promise<void>;
  addSession(workspaceId: string, sourcePath?: string, initCommand?: string, options?: SessionOptions): TerminalSession;
  removeSession(id: string): void;
  setActiveSession(id: string | null): void;
  updateSessionTitle(id: string, title: string): void;
  updateSessionSourcePath(id: string, sourcePath: string): void;
  setSessionInitCommand(id: string, initCommand: string | undefined): void;
  updateSessionContinuity(id: string, changes: Partial<TerminalSession>): void;
  clearSessionsByWorkspace(workspaceId: string): void;
}

function emptyDocument(): SessionsDocument {
  return { sessions: [], activeSessionId: null };
}

/** Fills the terminals document's defaults. Records are kept as stored (unknown keys too). */
export function repairSessionsDocument(value: unknown): Repaired<SessionsDocument> {
  if (!isPlainObject(value)) return { state: emptyDocument(), rejected: true };
  const raw = value.sessions;
  const list = Array.isArray(raw) ? raw : [];
  const sessions = list.filter(isPlainObject) as TerminalSession[];
  const active = value.activeSessionId;
  return {
    state: { sessions, activeSessionId: typeof active === 'string' && active !== '' ? active : null },
    rejected: (raw !== undefined && !Array.isArray(raw)) || sessions.length !== list.length,
  };
}

export function serializeSessions(doc: SessionsDocument): string {
  return JSON.stringify({
    sessions: doc.sessions.map((s) => orderKeys(s, SESSION_KEYS)),
    activeSessionId: doc.activeSessionId,
  });
}

/** Applies changes to a record; a change to undefined removes that key. */
function merge(session: TerminalSession, changes: JsonObject): TerminalSession {
  const next: JsonObject = { ...session, ...changes };
  for (const k of Object.keys(changes)) if (changes[k] === undefined) delete next[k];
  return next as TerminalSession;
}

/** After removing `removed`: the first remaining terminal if the active one was removed. */
function keepActive(remaining: TerminalSession[], removed: TerminalSession[], activeId: string | null): string | null {
  if (activeId !== null && removed.some((s) => s.id === activeId)) return remaining[0]?.id ?? null;
  return activeId;
}

/** The terminal record with this id, if any. */
export function sessionById(state: { sessions: readonly TerminalSession[] }, id: string | null): TerminalSession | undefined {
  return id === null ? undefined : state.sessions.find((s) => s.id === id);
}

/** The terminal records of one workspace, in creation order. */
export function sessionsOfWorkspace(state: { sessions: readonly TerminalSession[] }, workspaceId: string | null): TerminalSession[] {
  return state.sessions.filter((s) => s.workspaceId === workspaceId);
}

export const useSessionStore = create<SessionState>()((set, get) => {
  const commit = (doc: Partial<SessionsDocument>) => {
    set(doc);
    const { sessions, activeSessionId } = get();
    storageService.save('terminals', serializeSessions({ sessions, activeSessionId })).catch(logSaveFailure('terminals'));
  };
  const updateOne = (id: string, changes: JsonObject) =>
    commit({ sessions: get().sessions.map((s) => (s.id === id ? merge(s, changes) : s)) });

  return {
    ...emptyDocument(),
    isHydrated: false,

    async hydrate() {
      const doc = await loadDocument('terminals', repairSessionsDocument, emptyDocument);
      set({ ...doc, isHydrated: true });
    },

    addSession(workspaceId, sourcePath, initCommand, options = {}) {
      const count = sessionsOfWorkspace(get(), workspaceId).length;
      const session = orderKeys<TerminalSession>(
        {
          id: newId(),
          workspaceId,
          title: options.title ?? `Terminal ${count + 1}`,
          sourcePath,
          initCommand,
          agentType: options.agentType,
          agentSessionId: options.agentSessionId,
          agentCommand: options.agentCommand,
          agentStatus: options.agentStatus,
          lastPrompt: options.lastPrompt,
          previousScrollback: options.previousScrollback,
          autoResume: options.autoResume,
          createdAt: nowIso(),
        },
        SESSION_KEYS,
      );
      commit({ sessions: [...get().sessions, session], activeSessionId: session.id });
      return session;
    },

    removeSession(id) {
      const all = get().sessions;
      const sessions = all.filter((s) => s.id !== id);
      const removed = all.filter((s) => s.id === id);
      commit({ sessions, activeSessionId: keepActive(sessions, removed, get().activeSessionId) });
    },

    setActiveSession(id) {
      commit({ activeSessionId: id });
    },

    updateSessionTitle(id, title) {
      updateOne(id, { title });
    },

    updateSessionSourcePath(id, sourcePath) {
      updateOne(id, { sourcePath });
    },

    setSessionInitCommand(id, initCommand) {
      updateOne(id, { initCommand });
    },

    updateSessionContinuity(id, changes) {
      // The identity of a record never changes through a merge.
      // eslint-disable-next-line @typescript-eslint/no-unused-vars
      const { id: _id, ...rest } = changes;
      updateOne(id, rest);
    },

    clearSessionsByWorkspace(workspaceId) {
      const all = get().sessions;
      const sessions = all.filter((s) => s.workspaceId !== workspaceId);
      const removed = all.filter((s) => s.workspaceId === workspaceId);
      commit({ sessions, activeSessionId: keepActive(sessions, removed, get().activeSessionId) });
    },
  };
});
