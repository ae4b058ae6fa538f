// How a changed file of the review view is described: its badge, name, second line and
// the label of the file header.
import type { ProjectChangedFile } from '../bridge/types';

type Change = Pick<ProjectChangedFile, 'path' | 'oldPath' | 'status' | 'isUntracked'>;

/** The one-letter badge: U for untracked, else the status's first letter, M when empty. */
export function statusBadge(file: Change): string {
  if (file.isUntracked) return 'U';
  return file.status.charAt(0) || 'M';
}

/** Whether the badge is red (a deletion) rather than green. */
export function isDeletion(file: Change): boolean {
  return file.status.includes('D');
}

/** The last path component. */
export function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** Under the name: "old -> new" for a rename, else the folder part of the path. */
export function fileDetail(file: Change): string {
  if (file.oldPath) return `${file.oldPath} -> ${file.path}`;
  const slash = file.path.lastIndexOf('/');
  return slash < 0 ? '' : file.path.slice(0, slash);
}

/** The file header's label of a changed file. */
export function changeLabel(file: Change): string {
  if (file.isUntracked) return 'new';
  if (file.status.includes('D')) return 'deleted';
  if (file.status.includes('R')) return 'renamed';
  if (file.status.includes('A')) return 'added';
  return 'modified';
}
