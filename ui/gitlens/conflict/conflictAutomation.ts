// The conflict dialog's automation handle (`window.__kelvraConflicts`) for the end-to-end
// tests: opens the dialog on a repository as the Git Lens panel does. Installed only in a
// view that a WebDriver session controls (see automationRequested).
import { openConflictDialog } from './conflictDialogStore';

export const CONFLICT_AUTOMATION_HANDLE = '__kelvraConflicts';

export interface ConflictAutomationHandle {
  open(rootPath: string): void;
}

type HandleWindow = Window & { [CONFLICT_AUTOMATION_HANDLE]?: ConflictAutomationHandle };

/** Puts the handle on `window`; returns the function that takes it away again. */
export function installConflictAutomationHandle(win: Window = window): () => void {
  const w = win as HandleWindow;
  const handle: ConflictAutomationHandle = { open: (rootPath) => openConflictDialog(rootPath) };
  w[CONFLICT_AUTOMATION_HANDLE] = handle;
  return () => {
    if (w[CONFLICT_AUTOMATION_HANDLE] === handle) delete w[CONFLICT_AUTOMATION_HANDLE];
  };
}
