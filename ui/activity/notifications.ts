// One desktop notification per finished run the page saw start, and one per question an
// agent asks during a run, while the main window is in the background; clicking it acts
// like clicking the item's feed row.
import { listen } from '../bridge/events';
import { invoke, isDesktop } from '../bridge/ipc';
import { useActivityStore } from '../stores/activityStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { sessionById, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { openActivityItem } from './openItem';
import { onAgentNotice } from './agentRuns';
import { formatDuration } from './format';

export function startDesktopNotifications(): () => void {
  if (!isDesktop()) return () => {};
  const stopNotices = onAgentNotice(({ kind, terminalId, itemId, title, durationMs }) => {
    if (!useActivityStore.getState().settings.desktopNotifications) return;
    if (document.hasFocus()) return;
    const tag = itemId ?? `terminal:${terminalId}`;
    const session = sessionById(useSessionStore.getState(), terminalId);
    const body = kind === 'finished' ? formatDuration(durationMs ?? 0) : (session?.title ?? '');
    void invoke('notify_desktop', { title, body, tag }).catch((error) => console.warn('Desktop notification failed:', error));
  });
  const stopClicks = listen('notification-activated', ({ tag }) => {
    const item = useActivityStore.getState().items.find((i) => i.id === tag);
    if (item) {
      openActivityItem(item);
      return;
    }
    const terminalId = tag.startsWith('terminal:') ? tag.slice('terminal:'.length) : '';
    const session = sessionById(useSessionStore.getState(), terminalId);
    if (session) {
      useRunSignalsStore.getState().acknowledgeRunCompletion();
      useWorkspaceStore.getState().setActiveWorkspace(session.workspaceId);
      useSessionStore.getState().setActiveSession(session.id);
    }
  });
  return () => {
    stopNotices();
    stopClicks();
  };
}
