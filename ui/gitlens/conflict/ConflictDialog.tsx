// Stand-in for the "Resolve Merge Conflicts" dialog until its full version (with the
// three-pane conflict editor) is in: it lists the conflicted files and completes the merge
// once none is left. Its props are the dialog's.
import { useEffect, useState } from 'react';
import { invoke } from '../../bridge/ipc';
import { Modal } from '../../components/Modal';

export interface ConflictDialogProps {
  rootPath: string;
  open: boolean;
  onClose(): void;
  /** The merge (or the operation that stopped) was completed. */
  onComplete(): void;
}

export function ConflictDialog({ rootPath, open, onClose, onComplete }: ConflictDialogProps) {
  const [files, setFiles] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    invoke('git_lens_conflicted_files', { rootPath }).then(
      (list) => live && setFiles(list),
      () => live && setError('Failed to retrieve conflicted files.'),
    );
    return () => {
      live = false;
    };
  }, [open, rootPath]);
  if (!open) return null;
  const complete = async () => {
    try {
      const result = await invoke('git_lens_commit_merge', { rootPath });
      if (result.success) onComplete();
      else setError(result.stderr || 'Failed to complete merge commit.');
    } catch {
      setError('Failed to commit merge.');
    }
  };
  return (
    <Modal title="Resolve Merge Conflicts" description="Resolve all conflicted files before completing the merge." onClose={onClose} widthClass="max-w-2xl">
      <div className="flex flex-col gap-3 p-4 text-sm">
        {error && <div className="rounded bg-red-500/15 px-3 py-2 text-red-600">{error}</div>}
        {files && files.length > 0 && <div className="font-medium">{`Conflicted Files (${files.length})`}</div>}
        {files?.map((f) => (
          <div key={f} className="font-mono text-xs">
            {f}
          </div>
        ))}
        <div className="flex justify-end gap-2">
          <button type="button" className="rounded-md border border-border px-3 py-1.5 hover:bg-accent" onClick={onClose}>
            Close
          </button>
          <button
            type="button"
            disabled={files === null || files.length > 0}
            className="rounded-md bg-emerald-600 px-3 py-1.5 text-white disabled:opacity-50"
            onClick={() => void complete()}
          >
            Complete Merge
          </button>
        </div>
      </div>
    </Modal>
  );
}
