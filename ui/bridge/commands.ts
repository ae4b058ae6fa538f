// The typed contract of every backend command: one entry per command with its argument keys
// and kinds, the shape of its result and, for a long-running command (a task), the shape of
// each progress report. The end-to-end contract test compares COMMANDS with the backend's
// table (`invoke --list`) and RECORDS with its records (`invoke --records`), so neither side
// can change alone. The page keeps its own copy rather than a generated one because the
// page is built before the backend that embeds it; the TypeScript types below are derived
// from these values, so each fact is written once on this side too.
import type { ShapeType } from './shape';
import type { Records } from './types';

export type ArgKind = 'string' | 'string?' | 'bool' | 'u16' | 'u32' | 'u32?' | 'i32' | 'u64' | 'json';

interface CommandDecl {
  args: Record<string, ArgKind>;
  result: string;
  progress?: string;
}

export const COMMANDS = {
  save_workspaces: { args: { data: 'string' }, result: 'null' },
  load_workspaces: { args: {}, result: 'string' },
  save_terminals: { args: { data: 'string' }, result: 'null' },
  load_terminals: { args: {}, result: 'string' },
  save_history: { args: { data: 'string' }, result: 'null' },
  load_history: { args: {}, result: 'string' },
  save_settings: { args: { data: 'string' }, result: 'null' },
  load_settings: { args: {}, result: 'string' },
  save_activity: { args: { data: 'string' }, result: 'null' },
  load_activity: { args: {}, result: 'string' },
  get_storage_stats: { args: {}, result: 'StorageStats' },
  clear_storage: { args: { storageType: 'string' }, result: 'null' },
  keep_storage_copy: { args: { storageType: 'string' }, result: 'string?' },
  pty_create: { args: { cwd: 'string?', terminalId: 'string?', rows: 'u32?', cols: 'u32?' }, result: 'number' },
  pty_attach: { args: { terminalId: 'string' }, result: 'AttachedSession?' },
  pty_read: { args: { id: 'u64' }, result: 'PtyOutput' },
  pty_write: { args: { id: 'u64', data: 'string' }, result: 'null' },
  pty_resize: { args: { id: 'u64', rows: 'u16', cols: 'u16' }, result: 'null' },
  pty_close: { args: { id: 'u64' }, result: 'null' },
  pty_foreground: { args: { id: 'u64' }, result: 'ForegroundProcess?' },
  get_platform_info: { args: {}, result: 'PlatformInfo' },
  get_app_resources: { args: {}, result: 'AppResources' },
  dir_exists: { args: { path: 'string' }, result: 'boolean' },
  graphics_info: { args: {}, result: 'GraphicsInfo' },
  project_status: { args: { rootPath: 'string' }, result: 'ProjectStatus' },
  project_file_pair: {
    args: { rootPath: 'string', relativePath: 'string', oldRelativePath: 'string?' },
    result: 'ProjectFilePair',
  },
  project_file_tree: { args: { rootPath: 'string' }, result: 'ProjectFileEntry[]' },
  project_file_snapshot: { args: { rootPath: 'string' }, result: 'ProjectFileSnapshotEntry[]' },
  project_read_file: { args: { rootPath: 'string', relativePath: 'string' }, result: 'string' },
  git_lens_summary: { args: { rootPath: 'string' }, result: 'GitLensSummary' },
  git_lens_branches: { args: { rootPath: 'string' }, result: 'GitLensBranch[]' },
  git_lens_commits: {
    args: { rootPath: 'string', allBranches: 'bool', limit: 'u32?' },
    result: 'GitLensCommit[]',
  },
  git_lens_worktrees: { args: { rootPath: 'string' }, result: 'GitLensWorktree[]' },
  list_git_worktrees: { args: { path: 'string' }, result: 'GitLensWorktree[]' },
  git_lens_ensure_worktree: {
    args: { rootPath: 'string', branchName: 'string', isRemote: 'bool' },
    result: 'GitLensWorktree',
  },
  /** Ignored files of the repository worth copying into a new worktree (relative to its root). */
  git_lens_ignored_files: { args: { rootPath: 'string' }, result: 'string[]' },
  /** Copies files the main work tree has into another worktree; `paths` is a list of texts. */
  git_lens_copy_into_worktree: { args: { rootPath: 'string', worktreePath: 'string', paths: 'json' }, result: 'null' },
  /** Makes a missing local branch at HEAD; true when it made one. */
  git_lens_ensure_branch: { args: { rootPath: 'string', branchName: 'string' }, result: 'boolean' },
  git_lens_fetch: { args: { rootPath: 'string' }, result: 'OperationResult', progress: 'OutputChunk' },
  git_lens_pull: { args: { rootPath: 'string' }, result: 'OperationResult', progress: 'OutputChunk' },
  git_lens_push: { args: { rootPath: 'string' }, result: 'OperationResult', progress: 'OutputChunk' },
  git_lens_checkout_branch: {
    args: { rootPath: 'string', branchName: 'string', isRemote: 'bool' },
    result: 'OperationResult',
  },
  git_lens_merge_branch: {
    args: { rootPath: 'string', fromBranch: 'string', toBranch: 'string' },
    result: 'OperationResult',
  },
  git_lens_rebase_branch: {
    args: { rootPath: 'string', upstreamBranch: 'string', branchToRebase: 'string' },
    result: 'OperationResult',
  },
  git_lens_cherry_pick: {
    args: { rootPath: 'string', commitHash: 'string', targetBranch: 'string' },
    result: 'OperationResult',
  },
  git_lens_conflicted_files: { args: { rootPath: 'string' }, result: 'string[]' },
  git_lens_file_stages: { args: { rootPath: 'string', filePath: 'string' }, result: 'ConflictStages' },
  git_lens_accept_version: { args: { rootPath: 'string', filePath: 'string', stage: 'i32' }, result: 'null' },
  git_lens_resolve_conflict: {
    args: { rootPath: 'string', filePath: 'string', content: 'string' },
    result: 'null',
  },
  git_lens_commit_merge: { args: { rootPath: 'string' }, result: 'OperationResult' },
  /** The operation in progress in the repository: "merge", "rebase", "cherry-pick", or null. */
  git_lens_operation: { args: { rootPath: 'string' }, result: 'string?' },
  /** Aborts the merge, rebase or cherry-pick in progress. */
  git_lens_abort_operation: { args: { rootPath: 'string' }, result: 'OperationResult' },
  agent_detect: { args: { agentType: 'string' }, result: 'AgentDetection' },
  agent_detect_all: { args: {}, result: 'AgentDetection[]' },
  agent_install: { args: { agentType: 'string' }, result: 'OperationResult', progress: 'OutputChunk' },
  agent_event_answer: { args: { requestId: 'u64', decision: 'string' }, result: 'boolean' },
  pick_folder: { args: { title: 'string' }, result: 'string?' },
  notify_desktop: { args: { title: 'string', body: 'string', tag: 'string', actions: 'string?' }, result: 'boolean' },
  pet_configure_overlay: { args: {}, result: 'null' },
  pet_is_cursor_inside: { args: {}, result: 'boolean' },
  openspec_version: { args: {}, result: 'string?' },
  app_version: { args: {}, result: 'string' },
  window_exists: { args: { label: 'string' }, result: 'boolean' },
  window_show: { args: { label: 'string' }, result: 'null' },
  window_hide: { args: { label: 'string' }, result: 'null' },
  window_set_position: { args: { label: 'string', x: 'i32', y: 'i32', logical: 'bool' }, result: 'null' },
  window_outer_position: { args: { label: 'string' }, result: 'WindowPosition' },
  window_inner_size: { args: { label: 'string' }, result: 'WindowSize' },
  window_scale_factor: { args: { label: 'string' }, result: 'number' },
  window_set_size: { args: { label: 'string', width: 'u32', height: 'u32', logical: 'bool' }, result: 'null' },
  window_set_size_limits: {
    args: {
      label: 'string',
      minWidth: 'u32?',
      minHeight: 'u32?',
      maxWidth: 'u32?',
      maxHeight: 'u32?',
      logical: 'bool',
    },
    result: 'null',
  },
  window_set_focusable: { args: { label: 'string', focusable: 'bool' }, result: 'null' },
  window_set_all_workspaces: { args: { label: 'string', allWorkspaces: 'bool' }, result: 'null' },
  window_set_always_on_top: { args: { label: 'string', alwaysOnTop: 'bool' }, result: 'null' },
  emit_event: { args: { event: 'string', payload: 'json', target: 'string?' }, result: 'null' },
} as const satisfies Record<string, CommandDecl>;

type Commands = typeof COMMANDS;
export type CommandName = keyof Commands;

/** The result type of each command, derived from its shape. */
export type CommandResults = { [N in CommandName]: ShapeType<Commands[N]['result'], Records> };

/** Commands that run as tasks: they report progress and can be cancelled. */
export type TaskName = { [N in CommandName]: Commands[N] extends { progress: string } ? N : never }[CommandName];

/** The type of each progress report of a task. */
export type TaskProgress<N extends TaskName> = Commands[N] extends { progress: infer P extends string }
  ? ShapeType<P, Records>
  : never;

// A shape naming no record of RECORDS derives `never`; this line then fails to compile.
type Unresolved = { [N in CommandName]: [CommandResults[N]] extends [never] ? N : never }[CommandName];
const everyResultResolves: [Unresolved] extends [never] ? true : Unresolved = true;
void everyResultResolves;

type KindType<K> = K extends 'json'
  ? unknown
  : K extends 'string'
  ? string
  : K extends 'string?'
    ? string | null
    : K extends 'bool'
      ? boolean
      : K extends 'u32?'
        ? number | null
        : number;

type Spec<N extends CommandName> = Commands[N]['args'];
type RequiredKeys<S> = { [P in keyof S]: S[P] extends `${string}?` ? never : P }[keyof S];
type OptionalKeys<S> = { [P in keyof S]: S[P] extends `${string}?` ? P : never }[keyof S];

export type CommandArgs<N extends CommandName> = {
  [P in RequiredKeys<Spec<N>>]: KindType<Spec<N>[P]>;
} & { [P in OptionalKeys<Spec<N>>]?: KindType<Spec<N>[P]> };
