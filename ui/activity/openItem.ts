// What opening a feed item (a click on its row or on its desktop notification) does: the
// item is read, the run completion acknowledged, and the keyboard focus goes into the
// item's terminal, with the review panel on the item's file. An item whose workspace was
// deleted, or whose terminal was closed, cannot be followed there; its row says so
// (`missingTarget`) and the feed stays open.
import { useLayoutStore } from '../layout/layoutStore';
import { useActivityStore, type ActivityItem } from '../stores/activityStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { sessionById, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore, workspaceById } from '../stores/workspaceStore';
import { useTerminalViewStore } from '../terminal/viewStore';

export const WORKSPACE_DELETED = 'This workspace was deleted';
export const TERMINAL_CLOSED = 'This terminal was closed';

/** Why an item can no longer be followed to its place, or null when it can. */
export function missingTarget(
  item: Pick<ActivityItem, 'workspaceId' | 'sessionId'>,
  workspaces: Parameters<typeof workspaceById>[0],
  sessions: Parameters<typeof sessionById>[0],
): string | null {
  if (!workspaceById(workspaces, item.workspaceId)) return WORKSPACE_DELETED;
  if (item.sessionId && !sessionById(sessions, item.sessionId)) return TERMINAL_CLOSED;
  return null;
}

export function openActivityItem(item: ActivityItem): void {
  const signals = useRunSignalsStore.getState();
  useActivityStore.getState().markRead(item.id);
  signals.acknowledgeRunCompletion();
  const missing = missingTarget(item, useWorkspaceStore.getState(), useSessionStore.getState());
  if (missing === WORKSPACE_DELETED) return;
  useWorkspaceStore.getState().setActiveWorkspace(item.workspaceId);
  if (item.sessionId && !missing) {
    useSessionStore.getState().setActiveSession(item.sessionId);
    useTerminalViewStore.getState().requestFocus(item.sessionId);
  }
  const hasFile = Boolean(item.rootPath && item.relativePath);
  if (item.rootPath && item.relativePath) {
    signals.requestFileNavigation({
      workspaceId: item.workspaceId,
      sessionId: item.sessionId,
      rootPath: item.rootPath,
      relativePath: item.relativePath,
    });
  }
  if (!missing || hasFile) useLayoutStore.getState().closePanel('activity');
}

/**
 * Marks a deleted workspace's feed items read (nothing of them can be opened any more).
 * Returns the function that stops it.
 */
export function markReadWhenWorkspaceDeleted(): () => void {
  return useWorkspaceStore.subscribe((s, prev) => {
    if (s.workspaces === prev.workspaces) return;
    const kept = new Set(s.workspaces.map((w) => w.id));
    for (const w of prev.workspaces) if (!kept.has(w.id)) useActivityStore.getState().markWorkspaceRead(w.id);
  });
}
