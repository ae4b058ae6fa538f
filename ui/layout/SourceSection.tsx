// The sidebar's Source section: the active project's root, its branch and its file tree.
import { ChevronRight, File, Folder, Image } from 'lucide-react';
import { useEffect, useMemo } from 'react';
import { useActiveProject } from '../stores/activeProject';
import { knownBranch, useRepositoryStore } from '../stores/repositoryStore';
import { baseName, visibleTreeRows } from './sourceTree';
import { recheckSourceTree } from './sourceTreeRefresh';
import { loadSourceTree, useSourceTreeStore } from './sourceTreeStore';
import { useIdleReached } from './timing';

export function SourceSection({ painted }: { painted: boolean }) {
  const { rootPath, isMultiSource } = useActiveProject();
  const active = useIdleReached(painted, 800, 200);
  const tree = useSourceTreeStore();
  const branch = useRepositoryStore((s) => knownBranch(s, rootPath));
  const rows = useMemo(() => visibleTreeRows(tree.entries, tree.expanded), [tree.entries, tree.expanded]);

  useEffect(() => {
    if (!active) return;
    return loadSourceTree(rootPath);
  }, [active, rootPath]);

  const shownRoot = active ? tree.root : null;
  let body;
  if (!rootPath) {
    body = <p className="px-3 py-2 text-xs text-muted-foreground">{isMultiSource ? 'Focus a terminal with a source path.' : 'Set a workspace path.'}</p>;
  } else if (!active || (tree.loading && tree.entries.length === 0)) {
    body = (
      <div className="space-y-1.5 px-3 py-2" data-testid="source-placeholder">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="h-4 animate-pulse rounded bg-muted" />
        ))}
      </div>
    );
  } else if (tree.error) {
    body = <p className="px-3 py-2 text-xs text-red-500">{tree.error}</p>;
  } else if (rows.length === 0) {
    body = <p className="px-3 py-2 text-xs text-muted-foreground">No files found.</p>;
  } else {
    body = (
      <ul className="pb-2 text-xs">
        {rows.map((row) => {
          const { entry } = row;
          const Icon = entry.isDir ? Folder : row.isImage ? Image : File;
          const expanded = tree.expanded.has(entry.path);
          return (
            <li
              key={entry.path}
              title={entry.path}
              className={`flex cursor-pointer items-center gap-1 py-0.5 pr-2 ${
                tree.selected === entry.path ? 'bg-accent text-accent-foreground' : 'hover:bg-accent/60'
              }`}
              style={{ paddingLeft: row.indent }}
              onClick={() => {
                tree.select(entry.path);
                if (entry.isDir) tree.toggleFolder(entry.path);
              }}
            >
              <span className="inline-flex w-3 shrink-0 justify-center">
                {entry.isDir && (
                  <ChevronRight
                    size={12}
                    className={`transition-transform ${expanded ? 'rotate-90' : ''} ${row.hasChildren ? '' : 'opacity-30'}`}
                  />
                )}
              </span>
              <Icon size={13} className="shrink-0 text-muted-foreground" />
              <span className="truncate">{row.name}</span>
            </li>
          );
        })}
      </ul>
    );
  }

  // A pointer coming to the tree is a user about to read it: files removed by a command
  // typed into a terminal meanwhile go (see sourceTreeRefresh).
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="source-section" onPointerEnter={active ? recheckSourceTree : undefined}>
      <div className="px-3 pb-1 pt-2">
        <div className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">Source</div>
        <div className="flex items-center gap-2 text-xs">
          <span className="min-w-0 flex-1 truncate text-muted-foreground" title={rootPath ?? undefined}>
            {rootPath ? `${baseName(rootPath)}${isMultiSource ? ' · focused terminal' : ''}` : 'No source path'}
          </span>
          {rootPath && shownRoot === rootPath && !tree.error && branch && (
            <span className="shrink-0 truncate text-blue-500" data-testid="source-branch">
              {branch}
            </span>
          )}
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">{body}</div>
    </div>
  );
}
