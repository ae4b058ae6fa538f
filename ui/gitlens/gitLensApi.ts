// The Git Lens panel's calls to the backend. Outside the desktop shell (a plain browser,
// where there is no backend) the queries answer from the page itself, the operations
// answer with a failed result that says why, and a worktree cannot be made.
import type { TaskOptions } from '../bridge/ipc';
import { invoke, invokeTask, isDesktop } from '../bridge/ipc';
import type {
  GitLensBranch,
  GitLensCommit,
  GitLensSummary,
  GitLensWorktree,
  OperationResult,
  ProjectFilePair,
  ProjectStatus,
} from '../bridge/types';

/** The commits one load asks for. */
export const COMMIT_LIMIT = 120;

export const DESKTOP_ONLY: OperationResult = {
  success: false,
  stdout: '',
  stderr: 'Git operations need the desktop application.',
};

function lastComponent(path: string): string {
  const parts = path.split('/').filter((p) => p !== '');
  return parts[parts.length - 1] ?? 'Repository';
}

export function browserSummary(rootPath: string): GitLensSummary {
  return {
    rootPath,
    gitRoot: null,
    repoName: lastComponent(rootPath),
    isGitRepo: false,
    branch: null,
    upstream: null,
    head: null,
    authorName: null,
    ahead: 0,
    behind: 0,
    dirtyCount: 0,
  };
}

export function summary(rootPath: string): Promise<GitLensSummary> {
  return isDesktop() ? invoke('git_lens_summary', { rootPath }) : Promise.resolve(browserSummary(rootPath));
}

export interface RepositoryLists {
  branches: GitLensBranch[];
  worktrees: GitLensWorktree[];
  commits: GitLensCommit[];
  status: ProjectStatus;
  conflicted: string[];
}

/** The five queries of a load, in parallel. */
export async function lists(rootPath: string, allBranches: boolean): Promise<RepositoryLists> {
  if (!isDesktop()) {
    return {
      branches: [],
      worktrees: [],
      commits: [],
      status: { rootPath, gitRoot: null, isGitRepo: false, branch: null, upstream: null, files: [], additions: 0, deletions: 0 },
      conflicted: [],
    };
  }
  const [branches, worktrees, commits, status, conflicted] = await Promise.all([
    invoke('git_lens_branches', { rootPath }),
    invoke('git_lens_worktrees', { rootPath }),
    invoke('git_lens_commits', { rootPath, allBranches, limit: COMMIT_LIMIT }),
    invoke('project_status', { rootPath }),
    invoke('git_lens_conflicted_files', { rootPath }),
  ]);
  return { branches, worktrees, commits, status, conflicted };
}

export function conflictedFiles(rootPath: string): Promise<string[]> {
  return isDesktop() ? invoke('git_lens_conflicted_files', { rootPath }) : Promise.resolve([]);
}

export function filePair(rootPath: string, relativePath: string, oldRelativePath: string | null): Promise<ProjectFilePair> {
  if (!isDesktop()) return Promise.resolve({ path: relativePath, oldContent: '', newContent: '' });
  return invoke('project_file_pair', { rootPath, relativePath, oldRelativePath });
}

export type RemoteOperation = 'fetch' | 'pull' | 'push';

const REMOTE_COMMANDS = { fetch: 'git_lens_fetch', pull: 'git_lens_pull', push: 'git_lens_push' } as const;

/** Fetch, pull or push as a task: its output arrives through `options.onProgress`. */
export function remote(kind: RemoteOperation, rootPath: string, options: TaskOptions<'git_lens_fetch'>): Promise<OperationResult> {
  if (!isDesktop()) return Promise.resolve(DESKTOP_ONLY);
  return invokeTask(REMOTE_COMMANDS[kind], { rootPath }, options);
}

export function checkout(rootPath: string, branchName: string, isRemote: boolean): Promise<OperationResult> {
  if (!isDesktop()) return Promise.resolve(DESKTOP_ONLY);
  return invoke('git_lens_checkout_branch', { rootPath, branchName, isRemote });
}

export function merge(rootPath: string, fromBranch: string, toBranch: string): Promise<OperationResult> {
  if (!isDesktop()) return Promise.resolve(DESKTOP_ONLY);
  return invoke('git_lens_merge_branch', { rootPath, fromBranch, toBranch });
}

export function rebase(rootPath: string, upstreamBranch: string, branchToRebase: string): Promise<OperationResult> {
  if (!isDesktop()) return Promise.resolve(DESKTOP_ONLY);
  return invoke('git_lens_rebase_branch', { rootPath, upstreamBranch, branchToRebase });
}

export function cherryPick(rootPath: string, commitHash: string, targetBranch: string): Promise<OperationResult> {
  if (!isDesktop()) return Promise.resolve(DESKTOP_ONLY);
  return invoke('git_lens_cherry_pick', { rootPath, commitHash, targetBranch });
}

export function ensureWorktree(rootPath: string, branchName: string, isRemote: boolean): Promise<GitLensWorktree> {
  if (!isDesktop()) return Promise.reject(new Error('Git worktrees need the desktop application.'));
  return invoke('git_lens_ensure_worktree', { rootPath, branchName, isRemote });
}
