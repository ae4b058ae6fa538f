// When the Git Lens panel loads: it starts afresh each time it opens and whenever the
// project folder changes while it is open (a skeleton shows while it slides in, then it
// becomes ready and loads); closing it drops what it held.
import { useLayoutStore } from '../layout/layoutStore';
import { activeProjectOf } from '../stores/activeProject';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { useGitLensStore } from './gitLensStore';

/** The time the panel takes to appear before it loads. */
export const READY_DELAY_MS = 180;

function currentRoot(): string | null {
  const w = useWorkspaceStore.getState();
  const s = useSessionStore.getState();
  return activeProjectOf(w.workspaces, w.activeWorkspaceId, s.sessions, s.activeSessionId).rootPath;
}

/** Starts serving the Git Lens panel; returns the function that stops it. */
export function startGitLensPanel(): () => void {
  let open = false;
  let root: string | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const sync = () => {
    const nowOpen = useLayoutStore.getState().openPanel === 'gitLens';
    const nowRoot = currentRoot();
    if (nowOpen === open && (!open || nowRoot === root)) return;
    open = nowOpen;
    root = nowRoot;
    clearTimeout(timer);
    const store = useGitLensStore.getState();
    store.reset(open ? root : null);
    if (!open) return;
    timer = setTimeout(() => void useGitLensStore.getState().becomeReady(), READY_DELAY_MS);
  };

  const stops = [useLayoutStore.subscribe(sync), useWorkspaceStore.subscribe(sync), useSessionStore.subscribe(sync)];
  sync();
  return () => {
    for (const stop of stops) stop();
    clearTimeout(timer);
  };
}
