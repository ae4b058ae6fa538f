// The main window's one conflict dialog, open on the repository of conflictDialogStore.
import { useConflictDialogStore } from './conflictDialogStore';
import { ConflictDialog } from './ConflictDialog';

export function ConflictDialogHost() {
  const rootPath = useConflictDialogStore((s) => s.rootPath);
  if (rootPath === null) return null;
  const { closeConflictDialog, onComplete } = useConflictDialogStore.getState();
  return <ConflictDialog rootPath={rootPath} open onClose={closeConflictDialog} onComplete={() => onComplete?.()} />;
}
