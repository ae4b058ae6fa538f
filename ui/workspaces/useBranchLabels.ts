// Branch labels of the workspace rows: project_status for every workspace with a path,
// at the next idle moment after the sidebar shows or the list or the active workspace
// changes. A null branch or a failed call reads "main".
import { useEffect, useState } from 'react';
import { invoke } from '../bridge/ipc';
import { whenIdle } from '../layout/timing';
import type { Workspace } from '../stores/workspaceStore';

export function useBranchLabels(
  visible: boolean,
  workspaces: readonly Workspace[],
  activeWorkspaceId: string | null,
): Record<string, string> {
  const [labels, setLabels] = useState<Record<string, string>>({});
  useEffect(() => {
    if (!visible) return;
    let current = true;
    const cancel = whenIdle(
      () => {
        for (const w of workspaces) {
          if (!w.path) continue;
          const done = (branch: string) => {
            if (current) setLabels((prev) => (prev[w.id] === branch ? prev : { ...prev, [w.id]: branch }));
          };
          invoke('project_status', { rootPath: w.path }).then(
            (status) => done(status.branch ?? 'main'),
            () => done('main'),
          );
        }
      },
      2000,
      250,
    );
    return () => {
      current = false;
      cancel();
    };
  }, [visible, workspaces, activeWorkspaceId]);
  return labels;
}
