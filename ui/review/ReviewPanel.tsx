// The review panel: beside the terminals, sliding in from the right edge of the window.
// The review view lists the changed files of a repository and shows the selected one in
// the changes code viewer; the preview view shows the project's file tree and the selected
// file in a read-only code editor. What is loaded when is `reviewController`'s; this file
// only draws the state of `reviewStore`.
import { ChevronRight, File, FileText, GitBranch, RefreshCw } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLayoutStore } from '../layout/layoutStore';
import { ResizeHandle } from '../layout/ResizeHandle';
import { useActiveProject } from '../stores/activeProject';
import { changeLabel, fileDetail, fileName, isDeletion, statusBadge } from './changedFiles';
import { ChangesCodeViewer } from './ChangesCodeViewer';
import { languageOf } from './language';
import { NoSourcePath } from './NoSourcePath';
import { PreviewEditor } from './PreviewEditor';
import { changedFile, effectiveView, useReviewStore, type ReviewView } from './reviewStore';
import { previewCountText, previewFiles, reviewTreeRows } from './reviewTree';
import { readSidebarWidth, sidebarWidth, storeSidebarWidth } from './sidebarWidth';

/** The slide-in; the viewer mounts once it has finished. */
export const SLIDE_IN_MS = 320;

/** The open panel (the main layout shows it while the panel is open). */
export default function ReviewPanel() {
  const width = useLayoutStore((s) => s.reviewWidth);
  const setReviewWidth = useLayoutStore((s) => s.setReviewWidth);
  const dragStart = useRef(width);
  const [editorReady, setEditorReady] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => setEditorReady(true), SLIDE_IN_MS);
    return () => clearTimeout(timer);
  }, []);

  return (
    <aside
      aria-label="Review panel"
      data-testid="review-panel"
      className="review-panel absolute bottom-0 right-0 top-0 z-20 flex flex-col border-l border-border bg-background shadow-2xl"
      style={{ width, animation: `review-slide-in ${SLIDE_IN_MS}ms ease-out` }}
    >
      <ResizeHandle
        title="Resize review panel"
        className="left-0 -translate-x-1/2"
        onStart={() => (dragStart.current = useLayoutStore.getState().reviewWidth)}
        onDrag={(dx) => setReviewWidth(dragStart.current - dx)}
        onEnd={() => setReviewWidth(useLayoutStore.getState().reviewWidth)}
      />
      <PanelHeader />
      <SecondRow />
      <div className="min-h-0 flex-1">
        <PanelBody editorReady={editorReady} />
      </div>
    </aside>
  );
}

function PanelHeader() {
  const close = () => useLayoutStore.getState().setReviewPanelOpen(false);
  return (
    <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-3">
      <span className="rounded-md bg-accent px-2 py-0.5 text-xs font-medium text-accent-foreground">Review</span>
      <div className="flex-1" />
      <button
        type="button"
        className="rounded-md px-2 py-1 text-xs text-muted-foreground hover:bg-accent hover:text-accent-foreground"
        onClick={close}
      >
        Hide review panel
      </button>
    </div>
  );
}

function ViewButton({ view, current, children }: { view: ReviewView; current: ReviewView; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={view === current}
      className={`rounded-md px-2 py-1 text-xs ${
        view === current ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-accent hover:text-accent-foreground'
      }`}
      onClick={() => useReviewStore.getState().setView(view)}
    >
      {children}
    </button>
  );
}

function SecondRow() {
  const { rootPath } = useActiveProject();
  const status = useReviewStore((s) => s.status);
  const loading = useReviewStore((s) => s.projectLoading);
  const view = useReviewStore(effectiveView);
  const isRepo = status?.isGitRepo === true;
  return (
    <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-3 text-xs">
      {isRepo ? (
        <div className="flex min-w-0 flex-1 items-center gap-1.5" data-testid="review-branch-row">
          <GitBranch size={14} className="shrink-0 text-muted-foreground" />
          <span className="text-muted-foreground">Branch</span>
          <span className="text-green-500">+{status.additions}</span>
          <span className="text-red-500">-{status.deletions}</span>
          <span className="min-w-12 truncate font-medium">{status.branch ?? 'HEAD'}</span>
          {status.upstream && (
            <span className="min-w-0 truncate text-muted-foreground">
              {'→ '}
              {status.upstream}
            </span>
          )}
        </div>
      ) : (
        <div className="min-w-0 flex-1 text-muted-foreground">File preview</div>
      )}
      <button
        type="button"
        aria-label="Refresh review"
        disabled={rootPath === null || loading}
        className="inline-flex items-center gap-1 rounded-md px-2 py-1 text-muted-foreground hover:bg-accent hover:text-accent-foreground disabled:opacity-50"
        onClick={() => void useReviewStore.getState().loadProject(rootPath)}
      >
        <RefreshCw size={12} className={loading ? 'animate-spin' : ''} />
        Refresh
      </button>
      {isRepo && (
        <ViewButton view="review" current={view}>
          Review changes
        </ViewButton>
      )}
      <ViewButton view="preview" current={view}>
        Preview files
      </ViewButton>
    </div>
  );
}

function EmptyState({ title, text, tone }: { title: string; text: string; tone?: 'error' }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-1 p-6 text-center" data-testid="review-state">
      <div className={`text-sm font-medium ${tone === 'error' ? 'text-red-500' : ''}`}>{title}</div>
      <div className={`text-xs ${tone === 'error' ? 'text-red-400' : 'text-muted-foreground'}`}>{text}</div>
    </div>
  );
}

function PanelBody({ editorReady }: { editorReady: boolean }) {
  const { rootPath } = useActiveProject();
  const error = useReviewStore((s) => s.error);
  const loading = useReviewStore((s) => s.projectLoading);
  const status = useReviewStore((s) => s.status);
  const view = useReviewStore(effectiveView);
  const reviewSelection = useReviewStore((s) => s.reviewSelection);
  const previewSelection = useReviewStore((s) => s.previewSelection);

  if (rootPath === null) return <NoSourcePath />;
  if (error !== null) return <EmptyState title="Could not load project" text={error} tone="error" />;
  if (loading || status === null) return <EmptyState title="Loading project" text="Reading the active project state." />;
  if (view === 'review' && reviewSelection === null) {
    return <EmptyState title="No changes" text="This git repository has a clean working tree." />;
  }
  if (view === 'preview' && previewSelection === null) {
    return <EmptyState title="No previewable files" text="This folder has no files in the preview depth." />;
  }
  return (
    <div className="flex h-full min-h-0">
      <Sidebar view={view} />
      <div className="flex min-w-0 flex-1 flex-col">
        <FileHeader view={view} />
        <div className="relative min-h-0 flex-1">
          <Viewer view={view} editorReady={editorReady} />
        </div>
      </div>
    </div>
  );
}

function Sidebar({ view }: { view: ReviewView }) {
  const [stored, setStored] = useState(readSidebarWidth);
  const width = sidebarWidth(view, stored);
  const dragStart = useRef(width);
  return (
    <div className="relative flex shrink-0 flex-col border-r border-border" style={{ width }} data-testid="review-sidebar">
      {view === 'review' ? <ChangedFilesList /> : <FileTree />}
      <ResizeHandle
        className="right-0 translate-x-1/2"
        onStart={() => (dragStart.current = width)}
        onDrag={(dx) => setStored(storeSidebarWidth(view, dragStart.current + dx))}
      />
    </div>
  );
}

function ChangedFilesList() {
  const files = useReviewStore((s) => s.status?.files ?? []);
  const selected = useReviewStore((s) => s.reviewSelection);
  if (files.length === 0) return <div className="p-3 text-xs text-muted-foreground">Working tree clean.</div>;
  return (
    <div className="min-h-0 flex-1 overflow-auto py-1" role="listbox" aria-label="Changed files">
      {files.map((file) => {
        const detail = fileDetail(file);
        return (
          <button
            key={file.path}
            type="button"
            role="option"
            aria-selected={file.path === selected}
            data-review-file={file.path}
            className={`flex w-full items-center gap-2 px-3 py-1.5 text-left ${file.path === selected ? 'bg-accent text-accent-foreground' : 'hover:bg-accent/50'}`}
            onClick={() => useReviewStore.getState().selectReviewFile(file.path)}
          >
            <span
              className={`flex h-5 w-5 shrink-0 items-center justify-center rounded text-[10px] font-bold ${
                isDeletion(file) ? 'bg-red-500/15 text-red-500' : 'bg-green-500/15 text-green-500'
              }`}
            >
              {statusBadge(file)}
            </span>
            <span className="min-w-0 flex-1">
              <span className="block truncate text-xs font-bold">{fileName(file.path)}</span>
              {detail && <span className="block truncate text-[11px] text-muted-foreground">{detail}</span>}
            </span>
            <span className="shrink-0 text-[11px]">
              <span className="text-green-500">+{file.additions}</span> <span className="text-red-500">-{file.deletions}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

function FileTree() {
  const entries = useReviewStore((s) => s.entries);
  const filter = useReviewStore((s) => s.filter);
  const selected = useReviewStore((s) => s.previewSelection);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const rows = useMemo(() => reviewTreeRows(entries, expanded, filter), [entries, expanded, filter]);
  const count = useMemo(() => previewFiles(entries).length, [entries]);
  const toggle = (path: string) => {
    const next = new Set(expanded);
    if (!next.delete(path)) next.add(path);
    setExpanded(next);
  };
  return (
    <>
      <div className="shrink-0 border-b border-border p-2">
        <input
          type="text"
          value={filter}
          placeholder="Filter files..."
          aria-label="Filter files"
          className="w-full rounded-md border border-input bg-background px-2 py-1 text-xs outline-none focus:border-ring"
          onChange={(e) => useReviewStore.getState().setFilter(e.target.value)}
        />
        <div className="mt-1 text-[11px] text-muted-foreground" data-testid="preview-count">
          {previewCountText(count)}
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-auto py-1" role="tree" aria-label="Project files">
        {rows.length === 0 && <div className="p-3 text-xs text-muted-foreground">No files match this filter.</div>}
        {rows.map(({ entry, label, indent, hasChildren }) => {
          const open = expanded.has(entry.path);
          const isSelected = !entry.isDir && entry.path === selected;
          return (
            <button
              key={entry.path}
              type="button"
              role="treeitem"
              aria-selected={isSelected}
              aria-expanded={entry.isDir ? open : undefined}
              data-tree-path={entry.path}
              className={`flex w-full items-center gap-1.5 py-1 pr-2 text-left text-xs ${isSelected ? 'bg-accent text-accent-foreground' : 'hover:bg-accent/50'}`}
              style={{ paddingLeft: indent }}
              onClick={() => (entry.isDir ? toggle(entry.path) : useReviewStore.getState().selectPreviewFile(entry.path))}
            >
              {entry.isDir ? (
                <ChevronRight size={12} className={`shrink-0 transition-transform ${open ? 'rotate-90' : ''} ${hasChildren ? '' : 'opacity-30'}`} />
              ) : (
                <File size={12} className="shrink-0 text-muted-foreground" />
              )}
              <span className="truncate">{label}</span>
            </button>
          );
        })}
      </div>
    </>
  );
}

function FileHeader({ view }: { view: ReviewView }) {
  const status = useReviewStore((s) => s.status);
  const path = useReviewStore((s) => (view === 'review' ? s.reviewSelection : s.previewSelection));
  const file = view === 'review' ? changedFile(status, path) : undefined;
  const label = view === 'preview' ? 'preview' : file ? changeLabel(file) : null;
  return (
    <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border px-3 text-xs" data-testid="review-file-header">
      <FileText size={14} className="shrink-0 text-muted-foreground" />
      <span className="min-w-0 truncate font-medium" data-testid="review-file-path">
        {path ?? 'No file selected'}
      </span>
      {file && (
        <span className="shrink-0">
          <span className="text-green-500">+{file.additions}</span> <span className="text-red-500">-{file.deletions}</span>
        </span>
      )}
      {label && (
        <span className="shrink-0 rounded border border-border px-1.5 py-px text-[10px] text-muted-foreground" data-testid="review-file-label">
          {label}
        </span>
      )}
      <span className="sr-only" aria-live="polite">
        {path ?? ''}
      </span>
    </div>
  );
}

function Viewer({ view, editorReady }: { view: ReviewView; editorReady: boolean }) {
  const oldText = useReviewStore((s) => s.oldText);
  const newText = useReviewStore((s) => s.newText);
  const textPath = useReviewStore((s) => s.textPath);
  const fileLoading = useReviewStore((s) => s.fileLoading);
  const path = useReviewStore((s) => (view === 'review' ? s.reviewSelection : s.previewSelection));
  const language = languageOf(textPath ?? path ?? '');
  return (
    <>
      {!editorReady ? (
        <div className="flex h-full items-center justify-center text-sm text-muted-foreground">Loading editor...</div>
      ) : view === 'review' ? (
        // Another file starts at its top; the same file read again keeps its place.
        <ChangesCodeViewer key={textPath ?? ''} oldText={oldText} newText={newText} language={language} />
      ) : (
        <PreviewEditor text={newText} language={language} />
      )}
      {fileLoading && (
        // In the review view it sits in the change buttons' strip, left of the buttons.
        <div
          className={`absolute z-20 rounded bg-card px-2 py-0.5 text-[11px] text-muted-foreground shadow ${view === 'review' ? 'right-16 top-1.5' : 'right-3 top-2'}`}
        >
          Loading file...
        </div>
      )}
    </>
  );
}
