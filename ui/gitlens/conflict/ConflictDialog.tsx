// The "Resolve Merge Conflicts" dialog: the repository's conflicted files, each settled by
// taking one whole side ("Ours", "Theirs") or in the three-pane conflict editor
// ("Resolve"), the files settled since it opened, "Complete Merge" once none is left, and
// "Abort" for the merge, rebase or cherry-pick in progress. A failed action shows the
// dialog's own fixed text in the red bar (a backend error text is not shown) and leaves
// the dialog usable. Every action that changed the repository asks its status again, so
// the other views show the new state.
import { CircleCheck, GitMerge } from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge/ipc';
import type { ConflictStages } from '../../bridge/types';
import { useConfirmStore } from '../../components/confirmStore';
import { Modal } from '../../components/Modal';
import { Spinner } from '../../components/Spinner';
import { languageOf } from '../../review/language';
import { displayedError } from '../../review/errorDisplay';
import { useRepositoryStore } from '../../stores/repositoryStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { getThemePreset } from '../../theme/themes';

// The editor, with the code editor behind it, is fetched when a file is first resolved.
const ConflictEditor = lazy(() => import('./ConflictEditor'));

export interface ConflictDialogProps {
  rootPath: string;
  open: boolean;
  onClose(): void;
  /** The operation was completed or aborted: the caller reloads what it shows. */
  onComplete(): void;
}

export type Operation = 'merge' | 'rebase' | 'cherry-pick';

const OPERATION_NAMES: Record<Operation, string> = { merge: 'merge', rebase: 'rebase', 'cherry-pick': 'cherry-pick' };

const OPERATION_LABELS: Record<Operation, string> = {
  merge: 'Merge in progress',
  rebase: 'Rebase in progress',
  'cherry-pick': 'Cherry-pick in progress',
};

export const TEXTS = {
  listFailed: 'Failed to retrieve conflicted files.',
  acceptFailed: 'Failed to accept version.',
  stagesFailed: 'Failed to load conflict stages.',
  saveFailed: 'Failed to save conflict resolution.',
  commitResultFailed: 'Failed to complete merge commit.',
  commitFailed: 'Failed to commit merge.',
  abortFailed: 'Failed to abort the operation.',
} as const;

interface Editing {
  path: string;
  stages: ConflictStages;
}

const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

function asOperation(value: string | null): Operation | null {
  return value === 'merge' || value === 'rebase' || value === 'cherry-pick' ? value : null;
}

/** The operation in progress; null also when the backend cannot tell. */
async function readOperation(rootPath: string): Promise<Operation | null> {
  try {
    return asOperation(await invoke('git_lens_operation', { rootPath }));
  } catch (error) {
    console.error('Failed to read the operation in progress', error);
    return null;
  }
}

export function ConflictDialog(props: ConflictDialogProps) {
  // A fresh dialog for each opening and each repository: nothing of an earlier one stays.
  return props.open ? <DialogBody key={props.rootPath} {...props} /> : null;
}

function DialogBody({ rootPath, onClose, onComplete }: ConflictDialogProps) {
  const [files, setFiles] = useState<string[]>([]);
  const [firstFiles, setFirstFiles] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [operation, setOperation] = useState<Operation | null>(null);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [stagesLoading, setStagesLoading] = useState(false);
  const [committing, setCommitting] = useState(false);
  const [busy, setBusy] = useState(false);
  const themeId = getThemePreset(useSettingsStore((s) => s.themePreset)).monacoThemeId;
  // Answers that arrive after the dialog closed are dropped.
  const mounted = useRef(true);

  /** Reads the conflicted files (`first`: also as the list the "Resolved" files are taken from). */
  const reload = useCallback(
    async (first: boolean) => {
      if (first) setLoading(true);
      try {
        const [list, op] = await Promise.all([invoke('git_lens_conflicted_files', { rootPath }), readOperation(rootPath)]);
        if (!mounted.current) return;
        setFiles(list);
        setOperation(op);
        if (first) setFirstFiles(list);
      } catch (e) {
        if (mounted.current) setError(displayedError(e, TEXTS.listFailed));
      } finally {
        if (mounted.current && first) setLoading(false);
      }
    },
    [rootPath],
  );

  useEffect(() => {
    mounted.current = true;
    // Read once this render is done; meanwhile the spinner shows (`loading` starts true).
    void Promise.resolve().then(() => reload(true));
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  const changed = useCallback(() => void useRepositoryStore.getState().refresh(rootPath), [rootPath]);

  /** Runs one action on the repository; a failure shows `failed` (by the error display rule). */
  const act = async (failed: string, action: () => Promise<unknown>, after: () => Promise<void> | void = () => reload(false)) => {
    setBusy(true);
    setError(null);
    try {
      await action();
      changed();
      await after();
    } catch (e) {
      setError(displayedError(e, failed));
    } finally {
      setBusy(false);
    }
  };

  const accept = (filePath: string, stage: 2 | 3) =>
    act(TEXTS.acceptFailed, () => invoke('git_lens_accept_version', { rootPath, filePath, stage }));

  const resolve = async (filePath: string) => {
    setError(null);
    setStagesLoading(true);
    try {
      const stages = await invoke('git_lens_file_stages', { rootPath, filePath });
      setEditing({ path: filePath, stages });
    } catch (e) {
      setError(displayedError(e, TEXTS.stagesFailed));
    } finally {
      setStagesLoading(false);
    }
  };

  /** Saves the editor's result; the editor stays open when that fails. */
  const save = async (content: string): Promise<boolean> => {
    if (!editing) return false;
    try {
      await invoke('git_lens_resolve_conflict', { rootPath, filePath: editing.path, content });
    } catch (e) {
      setError(displayedError(e, TEXTS.saveFailed));
      return false;
    }
    setError(null);
    setEditing(null);
    changed();
    await reload(false);
    return true;
  };

  /** Takes the side that deleted the file: the file goes, and the conflict with it. */
  const acceptDeletion = async (stage: 2 | 3) => {
    if (!editing) return;
    const filePath = editing.path;
    await act(TEXTS.acceptFailed, async () => {
      await invoke('git_lens_accept_version', { rootPath, filePath, stage });
      setEditing(null);
    });
  };

  const complete = async () => {
    setCommitting(true);
    setError(null);
    try {
      const result = await invoke('git_lens_commit_merge', { rootPath });
      changed();
      const op = await readOperation(rootPath);
      if (result.success && op === null) {
        onComplete();
        onClose();
        return;
      }
      if (!result.success) setError(result.stderr || TEXTS.commitResultFailed);
      // A rebase goes on to its next commit, which may stop with conflicts of its own.
      await reload(result.success);
    } catch (e) {
      setError(displayedError(e, TEXTS.commitFailed));
    } finally {
      setCommitting(false);
    }
  };

  const abort = async () => {
    if (!operation) return;
    const name = OPERATION_NAMES[operation];
    const yes = await useConfirmStore.getState().ask({
      title: `Abort the ${name}?`,
      message: `The ${name} stops and the repository goes back to where it was before it began. Every resolution made so far is lost.`,
      confirmLabel: 'Abort',
    });
    if (!yes) return;
    await act(TEXTS.abortFailed, async () => {
      const result = await invoke('git_lens_abort_operation', { rootPath });
      if (!result.success) throw new Error(result.stderr || TEXTS.abortFailed);
      onComplete();
      onClose();
    }, () => {});
  };

  if (editing) {
    const { stages } = editing;
    const deletedBy = stages.base === null ? null : stages.ours === null ? 'ours' : stages.theirs === null ? 'theirs' : null;
    return (
      <Suspense fallback={<EditorLoading />}>
        <ConflictEditor
          filePath={editing.path}
          language={languageOf(editing.path)}
          ours={stages.ours}
          theirs={stages.theirs}
          merged={stages.merged}
          themeId={themeId}
          deletedBy={deletedBy}
          onSave={save}
          onCancel={() => setEditing(null)}
          onAcceptDeletion={() => void acceptDeletion(deletedBy === 'ours' ? 2 : 3)}
        />
      </Suspense>
    );
  }

  const resolved = firstFiles.filter((f) => !files.includes(f));
  const working = loading || stagesLoading;
  const buttons = 'rounded-md border border-border px-2.5 py-1 text-xs hover:bg-accent disabled:opacity-50';
  return (
    <Modal
      title="Resolve Merge Conflicts"
      description="Resolve all conflicted files before completing the merge."
      onClose={onClose}
      widthClass="max-w-2xl"
      backdropTestId="conflict-backdrop"
      closeLabel="Close merge conflict dialog"
    >
      <div className="flex flex-col" data-testid="conflict-dialog">
        {error !== null && (
          <div role="alert" className="whitespace-pre-wrap break-words border-b border-red-800 bg-red-700/15 px-4 py-2 text-sm text-red-500">
            {error}
          </div>
        )}
        {operation !== null && (
          <div className="flex items-center justify-between gap-3 border-b border-border px-4 py-2 text-sm" data-testid="conflict-operation">
            <span className="flex items-center gap-2 text-muted-foreground">
              <GitMerge size={14} />
              {OPERATION_LABELS[operation]}
            </span>
            <button
              type="button"
              className="rounded-md border border-red-700/60 px-2.5 py-1 text-xs text-red-500 hover:bg-red-700/15 disabled:opacity-50"
              title={`Abort the ${OPERATION_NAMES[operation]} in progress`}
              disabled={busy || committing}
              onClick={() => void abort()}
            >
              Abort
            </button>
          </div>
        )}
        <div className="min-h-40 px-4 py-3 text-sm">
          {working ? (
            <div className="flex flex-col items-center justify-center gap-3 py-10 text-muted-foreground">
              <Spinner />
              <span>Scanning repository state...</span>
            </div>
          ) : files.length > 0 ? (
            <>
              <h3 className="mb-2 font-semibold">Conflicted Files ({files.length})</h3>
              <ul className="flex flex-col gap-1.5">
                {files.map((file) => (
                  <li key={file} data-conflict-file={file} className="flex items-center gap-3 rounded-md border border-border px-3 py-2">
                    <div className="min-w-0 flex-1">
                      <div className="truncate font-semibold">{baseName(file)}</div>
                      <div className="truncate text-xs text-muted-foreground">{file}</div>
                    </div>
                    <button type="button" className={buttons} title="Accept Local (Ours)" disabled={busy} onClick={() => void accept(file, 2)}>
                      Ours
                    </button>
                    <button type="button" className={buttons} title="Accept Incoming (Theirs)" disabled={busy} onClick={() => void accept(file, 3)}>
                      Theirs
                    </button>
                    <button
                      type="button"
                      className="rounded-md bg-primary px-2.5 py-1 text-xs text-primary-foreground hover:opacity-90 disabled:opacity-50"
                      disabled={busy}
                      onClick={() => void resolve(file)}
                    >
                      Resolve
                    </button>
                  </li>
                ))}
              </ul>
            </>
          ) : (
            <div className="flex flex-col items-center gap-2 py-8 text-center">
              <CircleCheck size={28} className="text-green-500" />
              <div className="font-semibold">All Conflicts Resolved</div>
              <p className="max-w-md text-muted-foreground">
                Every file has been successfully resolved and staged. You can now commit and finish the merge.
              </p>
            </div>
          )}
          {!working && resolved.length > 0 && (
            <ul className="mt-3 flex flex-col gap-1" aria-label="Resolved files">
              {resolved.map((file) => (
                <li key={file} data-resolved-file={file} className="flex items-center gap-2 px-3 text-xs text-muted-foreground">
                  <span className="min-w-0 flex-1 truncate line-through">{file}</span>
                  <span className="rounded bg-green-600/15 px-1.5 py-0.5 text-green-600">Resolved</span>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="flex justify-end gap-2 border-t border-border px-4 py-3">
          <button type="button" className="rounded-md border border-border px-3 py-1.5 text-sm hover:bg-accent" onClick={onClose}>
            Close
          </button>
          <button
            type="button"
            className="rounded-md bg-green-700 px-3 py-1.5 text-sm text-white hover:bg-green-800 disabled:opacity-50"
            disabled={files.length > 0 || committing || loading}
            onClick={() => void complete()}
          >
            Complete Merge
          </button>
        </div>
      </div>
    </Modal>
  );
}

/** Stands in for the conflict editor while its code is fetched. */
function EditorLoading() {
  return (
    <div className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-3 bg-background text-muted-foreground">
      <Spinner />
      <span>Loading Conflict Editor...</span>
    </div>
  );
}
