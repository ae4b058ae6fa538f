// The Changes tab: the changed files of the work tree and the selected one in the changes
// code viewer (the review panel's side-by-side diff).
import { ChangesCodeViewer } from '../review/ChangesCodeViewer';
import { changeLabel, fileDetail, fileName, isDeletion, statusBadge } from '../review/changedFiles';
import { languageOf } from '../review/language';
import { EmptyState } from './EmptyState';
import { useGitLensStore } from './gitLensStore';

export function ChangesTab() {
  const files = useGitLensStore((s) => s.status?.files ?? []);
  const selected = useGitLensStore((s) => s.selectedFile);
  const oldText = useGitLensStore((s) => s.oldText);
  const newText = useGitLensStore((s) => s.newText);
  const textPath = useGitLensStore((s) => s.textPath);
  const fileLoading = useGitLensStore((s) => s.fileLoading);
  if (files.length === 0) return <EmptyState title="Working tree clean" text="No changed files in this project." />;
  const file = files.find((f) => f.path === selected);
  return (
    <div className="flex h-full min-h-0">
      <div className="w-[320px] shrink-0 overflow-auto border-r border-border py-1" role="listbox" aria-label="Changed files">
        {files.map((f) => {
          const detail = fileDetail(f);
          return (
            <button
              key={f.path}
              type="button"
              role="option"
              aria-selected={f.path === selected}
              data-gitlens-file={f.path}
              className={`flex w-full items-center gap-2 px-3 py-1.5 text-left ${f.path === selected ? 'bg-accent text-accent-foreground' : 'hover:bg-accent/50'}`}
              onClick={() => useGitLensStore.getState().selectFile(f.path)}
            >
              <span
                className={`flex h-5 w-5 shrink-0 items-center justify-center rounded text-[10px] font-bold ${
                  isDeletion(f) ? 'bg-red-500/15 text-red-500' : 'bg-green-500/15 text-green-500'
                }`}
              >
                {statusBadge(f)}
              </span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-xs font-bold">{fileName(f.path)}</span>
                {detail && <span className="block truncate text-[11px] text-muted-foreground">{detail}</span>}
              </span>
              <span className="shrink-0 text-[11px]">
                <span className="text-green-500">+{f.additions}</span> <span className="text-red-500">-{f.deletions}</span>
              </span>
            </button>
          );
        })}
      </div>
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border px-3 text-xs" data-testid="gitlens-file-header">
          <span className="min-w-0 truncate font-medium">{selected ?? 'No file selected'}</span>
          {file && (
            <span className="shrink-0 rounded border border-border px-1.5 py-px text-[10px] text-muted-foreground">{changeLabel(file)}</span>
          )}
        </div>
        <div className="relative min-h-0 flex-1">
          <ChangesCodeViewer key={textPath ?? ''} oldText={oldText} newText={newText} language={languageOf(textPath ?? selected ?? '')} />
          {fileLoading && (
            <div className="absolute right-16 top-1.5 z-20 rounded bg-card px-2 py-0.5 text-[11px] text-muted-foreground shadow">Loading diff...</div>
          )}
        </div>
      </div>
    </div>
  );
}
