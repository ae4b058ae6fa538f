// When the review panel loads what: a fresh load when it opens, when the project folder
// changes while it is open, and when a file-navigation request arrives (which also opens
// it); a reload in place whenever the repository store has a newer status for its folder
// (after an agent run of the project completes, after a Git operation) and when the
// window regains focus. Changes that arrive together in one turn (a feed click switches
// the workspace, the terminal and asks for a file) make one load.
import { useLayoutStore } from '../layout/layoutStore';
import { activeProjectOf } from '../stores/activeProject';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { useReviewStore } from './reviewStore';

function currentRoot(): string | null {
  const w = useWorkspaceStore.getState();
  const s = useSessionStore.getState();
  return activeProjectOf(w.workspaces, w.activeWorkspaceId, s.sessions, s.activeSessionId).rootPath;
}

/** Starts serving the review panel; returns the function that stops it. */
export function startReviewPanel(target: Window = window): () => void {
  let wasOpen = false;
  let loadedRoot: string | null = null;
  let loadRequested = false;
  let scheduled = false;

  const sync = () => {
    scheduled = false;
    const open = useLayoutStore.getState().reviewShown;
    const root = currentRoot();
    const load = open && (!wasOpen || root !== loadedRoot || loadRequested);
    wasOpen = open;
    if (!load) return;
    loadRequested = false;
    loadedRoot = root;
    void useReviewStore.getState().loadProject(root);
  };
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    queueMicrotask(sync);
  };

  const serveRequest = () => {
    const request = useRunSignalsStore.getState().fileNavigationRequest;
    if (!request || useReviewStore.getState().pendingNavigation?.id === request.id) return;
    useReviewStore.getState().receiveNavigation(request);
    loadRequested = true;
    useLayoutStore.getState().setReviewPanelOpen(true);
    schedule();
  };

  const onStatus = () => {
    const review = useReviewStore.getState();
    if (!wasOpen || review.root === null || review.projectLoading) return;
    const entry = useRepositoryStore.getState().statuses[review.root];
    if (entry && entry.status !== review.status) void review.reloadKeeping();
  };

  const onFocus = () => {
    const root = useReviewStore.getState().root;
    if (useLayoutStore.getState().reviewShown && root !== null && root === currentRoot()) {
      void useRepositoryStore.getState().refresh(root);
    }
  };

  const stops = [
    useLayoutStore.subscribe((s, prev) => s.reviewShown !== prev.reviewShown && schedule()),
    useWorkspaceStore.subscribe(schedule),
    useSessionStore.subscribe(schedule),
    useRunSignalsStore.subscribe((s, prev) => s.fileNavigationRequest !== prev.fileNavigationRequest && serveRequest()),
    useRepositoryStore.subscribe((s, prev) => s.statuses !== prev.statuses && onStatus()),
  ];
  target.addEventListener('focus', onFocus);
  serveRequest();
  schedule();
  return () => {
    for (const stop of stops) stop();
    target.removeEventListener('focus', onFocus);
  };
}
