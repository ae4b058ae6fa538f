// One desktop notification per finished run the page saw start, and one per question an
// agent asks during a run, while the main window is in the background; clicking it acts
// like clicking the item's feed row. A question whose agent waits for the answer through
// its hook carries "Allow" and "Deny", which answer the agent without opening the window.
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
  // The hook requests that the buttons of each shown question answer, by tag.
  const answers = new Map<string, number>();
  const stopNotices = onAgentNotice(({ kind, terminalId, itemId, title, durationMs, requestId }) => {
    if (!useActivityStore.getState().settings.desktopNotifications) return;
    if (document.hasFocus()) return;
    const tag = itemId ?? `terminal:${terminalId}`;
    const session = sessionById(useSessionStore.getState(), terminalId);
    const body = kind === 'finished' ? formatDuration(durationMs ?? 0) : (session?.title ?? '');
    const actions = kind === 'approval' && requestId !== undefined ? 'allow,deny' : null;
    if (actions) answers.set(tag, requestId!);
    void invoke('notify_desktop', { title, body, tag, actions }).catch((error) =>
      console.warn('Desktop notification failed:', error),
    );
  });
  const stopClicks = listen('notification-activated', ({ tag, action }) => {
    if (action === 'allow' || action === 'deny') {
      const requestId = answers.get(tag);
      answers.delete(tag);
      if (requestId !== undefined) {
        void invoke('agent_event_answer', { requestId, decision: action }).catch((error) =>
          console.warn('The answer did not reach the agent:', error),
        );
      }
      return;
    }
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
