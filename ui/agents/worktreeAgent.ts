// Starting an agent in a Git worktree of its own, in one step: the branch (made from HEAD
// when it does not exist yet), the worktree beside the project folder, the ignored files the
// user chose copied into it, and a new terminal whose folder is the worktree.
//
// The workspace stays what it is. In a workspace with one folder the new terminal gets its
// own folder (`sourcePath`), the worktree; the workspace's folder remains the project that
// the review panel, the Git Lens and the source tree show, and the other terminals stay
// where they are. Nothing is switched to "several source folders", which would close every
// terminal of the workspace.
import { invoke } from '../bridge/ipc';
import type { GitLensWorktree } from '../bridge/types';
import { useRepositoryStore } from '../stores/repositoryStore';
import type { TerminalSession } from '../stores/sessionStore';
import { useWorkspaceStore, type Workspace } from '../stores/workspaceStore';
import type { AgentDescriptor } from './catalog';
import { addAgentTerminal } from './createTerminal';

const INVALID_BRANCH = 'Invalid branch name';

/**
 * The page's copy of the check every branch operation gives a name, with its text: the
 * name, trimmed, must not be empty, start with "-" or hold a control character; "@" is no
 * name either (it means HEAD). Returns the error text, or null for a name to try (Git may
 * still refuse it, with its own words).
 */
export function branchNameError(name: string): string | null {
  const trimmed = name.trim();
  // eslint-disable-next-line no-control-regex
  if (trimmed === '' || trimmed.startsWith('-') || trimmed === '@' || /[\u0000-\u001f\u007f-\u009f]/.test(trimmed)) {
    return INVALID_BRANCH;
  }
  return null;
}

/** The single project folder of a workspace, where worktrees can be offered; else null. */
export function worktreeRoot(workspace: Workspace | undefined): string | null {
  return workspace && !workspace.multiSource && workspace.path ? workspace.path : null;
}

/**
 * The files to copy: the remembered choice, keeping only the files still offered (a file
 * gone from the main work tree is not asked for). Without a remembered choice: none.
 */
export function filesToCopy(remembered: readonly string[] | undefined, offered: readonly string[]): string[] {
  if (!remembered) return [];
  const present = new Set(offered);
  return remembered.filter((f) => present.has(f));
}

/**
 * The folder in the worktree that matches the workspace's folder: the worktree itself when
 * the workspace is the repository's root, else the same subfolder inside it.
 */
export function folderInWorktree(worktree: string, projectDir: string | null | undefined, gitRoot: string | null | undefined): string {
  if (!projectDir || !gitRoot || projectDir === gitRoot || !projectDir.startsWith(`${gitRoot}/`)) return worktree;
  return `${worktree.replace(/\/+$/, '')}${projectDir.slice(gitRoot.length)}`;
}

export interface WorktreeAgentRequest {
  workspace: Workspace;
  agent: AgentDescriptor;
  branch: string;
  /** Ignored files to copy, relative to the repository root. */
  copy: readonly string[];
  /** When given, remembered as the workspace's choice of files to copy. */
  remember?: readonly string[];
}

export interface WorktreeAgentResult {
  worktree: GitLensWorktree;
  session: TerminalSession;
}

/**
 * Runs the whole step; rejects with the text to show (the branch check's, or the backend's)
 * and then adds no terminal. A worktree that already exists for the branch is used as it is.
 */
export async function startAgentInWorktree(request: WorktreeAgentRequest): Promise<WorktreeAgentResult> {
  const { workspace, agent, copy, remember } = request;
  const root = worktreeRoot(workspace);
  if (!root) throw new Error('The workspace has no project folder');
  const error = branchNameError(request.branch);
  if (error) throw new Error(error);
  const branch = request.branch.trim();

  if (remember) useWorkspaceStore.getState().updateWorkspace(workspace.id, { worktreeCopyFiles: [...remember] });

  await invoke('git_lens_ensure_branch', { rootPath: root, branchName: branch });
  const worktree = await invoke('git_lens_ensure_worktree', { rootPath: root, branchName: branch, isRemote: false });
  // Git lists and the other views know about the new branch and worktree.
  void useRepositoryStore.getState().refresh(root);
  if (copy.length > 0) {
    await invoke('git_lens_copy_into_worktree', { rootPath: root, worktreePath: worktree.path, paths: [...copy] });
  }

  const status = useRepositoryStore.getState().statuses[root]?.status;
  let folder = folderInWorktree(worktree.path, status?.rootPath, status?.gitRoot);
  // A subfolder Git does not track is not in the worktree: the terminal starts at its top.
  if (folder !== worktree.path && !(await invoke('dir_exists', { path: folder }).catch(() => false))) {
    folder = worktree.path;
  }
  const session = addAgentTerminal(workspace, agent, { path: folder, branch: worktree.branch ?? branch });
  return { worktree, session };
}
