// When the sidebar asks for repository statuses: at the next idle moment (at most 2000 ms;
// 250 ms where idle callbacks are missing) after it shows, and again whenever the workspace
// list or the active workspace changes, for every workspace with a path and for the current
// source root; when only the source root changes (another terminal of a workspace with
// several source folders), for that root alone. Each root is asked once per change, for
// the branch labels of the rows and the Source section alike.
import { useEffect, useRef } from 'react';
import { whenIdle } from '../layout/timing';
import { useRepositoryStore } from '../stores/repositoryStore';
import type { Workspace } from '../stores/workspaceStore';

interface ListSeen {
  workspaces: readonly Workspace[];
  activeWorkspaceId: string | null;
}

export function useSidebarRepositories(
  visible: boolean,
  workspaces: readonly Workspace[],
  activeWorkspaceId: string | null,
  sourceRoot: string | null,
): void {
  // The list whose roots were last asked while the sidebar was visible.
  const asked = useRef<ListSeen | null>(null);
  useEffect(() => {
    if (!visible) {
      asked.current = null;
      return;
    }
    return whenIdle(
      () => {
        const roots = new Set<string>();
        const seen = asked.current;
        if (!seen || seen.workspaces !== workspaces || seen.activeWorkspaceId !== activeWorkspaceId) {
          for (const w of workspaces) if (w.path) roots.add(w.path);
          asked.current = { workspaces, activeWorkspaceId };
        }
        if (sourceRoot) roots.add(sourceRoot);
        const store = useRepositoryStore.getState();
        for (const root of roots) void store.refresh(root);
      },
      2000,
      250,
    );
  }, [visible, workspaces, activeWorkspaceId, sourceRoot]);
}
