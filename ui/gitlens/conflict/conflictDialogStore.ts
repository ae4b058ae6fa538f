// Which repository the "Resolve Merge Conflicts" dialog is open on. Whatever finds a
// repository with conflicts (the Git Lens panel after a pull, merge, rebase or cherry-pick)
// opens it with `openConflictDialog`; the main layout renders the one dialog
// (ConflictDialogHost). `onComplete` is called once the operation has been completed or
// aborted, after the repository's status was asked again.
import { create } from 'zustand';

interface ConflictDialogState {
  /** The repository the dialog is open on, or null while it is closed. */
  rootPath: string | null;
  onComplete: (() => void) | null;
  openConflictDialog(rootPath: string, onComplete?: () => void): void;
  closeConflictDialog(): void;
}

export const useConflictDialogStore = create<ConflictDialogState>()((set) => ({
  rootPath: null,
  onComplete: null,
  openConflictDialog(rootPath, onComplete) {
    set({ rootPath, onComplete: onComplete ?? null });
  },
  closeConflictDialog() {
    set({ rootPath: null, onComplete: null });
  },
}));

/** Opens the conflict dialog on the repository at `rootPath`. */
export function openConflictDialog(rootPath: string, onComplete?: () => void): void {
  useConflictDialogStore.getState().openConflictDialog(rootPath, onComplete);
}
