// When the sidebar's source tree is read again while its root stays the same. It is loaded
// when the root changes or the sidebar shows (`loadSourceTree`); files are added and
// removed meanwhile by agents, by commands typed into a plain shell, by Git operations and
// by programs outside the app. So the shown tree is read again:
// - when an agent run in a terminal of its project completes;
// - whenever the repository store has a newer status for its root (a Git operation, the
//   review panel's Refresh, an agent run), the status being the sign that the work tree
//   was looked at again;
// - when the window regains focus (changes made in other programs), and when the pointer
//   enters the Source section (a command typed into a terminal of the app), through a
//   fresh status of its root, which then reads the tree as above.
import { useRepositoryStore } from '../stores/repositoryStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { terminalFolder } from '../stores/selectors';
import { sessionById, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { useLayoutStore } from './layoutStore';
import { refreshSourceTree, useSourceTreeStore } from './sourceTreeStore';

/** Whether a terminal working in `folder` works on the project at `root`. */
function sameProject(folder: string, root: string): boolean {
  return folder === root || folder.startsWith(`${root}/`) || root.startsWith(`${folder}/`);
}

/** The root of the tree on screen, or null while the sidebar is hidden or shows none. */
function shownRoot(): string | null {
  return useLayoutStore.getState().sidebarShown ? useSourceTreeStore.getState().root : null;
}

/**
 * Looks at the shown tree's root again: its repository status, and through it the tree.
 * For the moments the user turns to the tree (the window's focus, the pointer).
 */
export function recheckSourceTree(): void {
  const root = shownRoot();
  if (root !== null) void useRepositoryStore.getState().refresh(root);
}

/** Starts refreshing the shown source tree; returns the function that stops it. */
export function startSourceTreeRefresh(target: Window = window): () => void {
  const stops = [
    useRunSignalsStore.subscribe((state, prev) => {
      const completion = state.lastRunCompletion;
      if (!completion || completion === prev.lastRunCompletion) return;
      const root = shownRoot();
      const session = sessionById(useSessionStore.getState(), completion.sessionId);
      const folder = session && terminalFolder(session, useWorkspaceStore.getState());
      if (root && folder && sameProject(folder, root)) void refreshSourceTree(root);
    }),
    useRepositoryStore.subscribe((state, prev) => {
      const root = shownRoot();
      // The first status of a root is asked together with its first load, which reads the tree anyway.
      if (root === null || !prev.statuses[root] || state.statuses[root] === prev.statuses[root]) return;
      void refreshSourceTree(root);
    }),
  ];
  target.addEventListener('focus', recheckSourceTree);
  return () => {
    for (const stop of stops) stop();
    target.removeEventListener('focus', recheckSourceTree);
  };
}
