// Small complete records of the workspace model for page tests.
import type { TerminalSession } from './sessionStore';
import type { Workspace } from './workspaceStore';

const CREATED = '2026-01-01T00:00:00.000Z';

export function workspaceRecord(id: string, changes: Partial<Workspace> = {}): Workspace {
  return {
    id,
    name: id,
    multiSource: false,
    color: '#3b82f6',
    openspecInitRequested: false,
    createdAt: CREATED,
    updatedAt: CREATED,
    ...changes,
  };
}

export function terminalRecord(id: string, workspaceId: string, changes: Partial<TerminalSession> = {}): TerminalSession {
  return { id, workspaceId, title: id, createdAt: CREATED, ...changes };
}
