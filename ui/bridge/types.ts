// Records exchanged with the backend: each key with its shape (see shape.ts), in the order
// the backend sends them. The end-to-end contract test compares RECORDS with the backend's
// own declarations (`invoke --records`), order included; the types below are derived from it.
import type { RecordType } from './shape';

export const RECORDS = {
  StorageStats: {
    workspaces_size: 'number',
    terminals_size: 'number',
    history_size: 'number',
    settings_size: 'number',
    activity_size: 'number',
    total_size: 'number',
  },
  /**
   * A piece of a terminal's output; pieces that hold output are numbered in the order the
   * backend took them (read answers and notices may overtake each other on the way).
   */
  PtyOutput: {
    seq: 'number',
    data: 'string',
  },
  /** A terminal session attached again after the page reloaded. */
  AttachedSession: {
    id: 'number',
    /**
     * Draws its screen as it is now (scrollback, screen, cursor, modes, title) into a fresh
     * terminal of `rows` x `cols`; unread output included.
     */
    screen: 'string',
    rows: 'number',
    cols: 'number',
    /** The folder it was created with. */
    cwd: 'string?',
    /** Its shell has ended. */
    ended: 'boolean',
    /** The shell's exit code, when it exited (not killed by a signal). */
    exitCode: 'number?',
  },
  /** The job in the foreground of a terminal (the shell itself in front is `null`). */
  ForegroundProcess: {
    pid: 'number',
    /** The process name (comm). */
    name: 'string',
    argv: 'string[]',
    /** The catalog's agent this process runs, if any. */
    agentType: 'string?',
  },
  PlatformInfo: {
    os: 'string',
    arch: 'string',
    appDataDir: 'string',
    pathSeparator: 'string',
    defaultShell: 'string?',
  },
  /** The OpenGL renderer the webview gets: a GPU driver or a software rasteriser. */
  GraphicsInfo: {
    renderer: 'string?',
    software: 'boolean',
    /** Whether the webview composites its layers with OpenGL (off on a software rasteriser). */
    compositing: 'boolean',
    /** What visible terminals draw with: WebGL on a GPU, else xterm.js's own renderer. */
    terminalRenderer: "'webgl'|'dom'",
  },
  AppResources: {
    cpu_usage: 'number',
    memory_mb: 'number',
    memory_percent: 'number',
  },
  ProjectStatus: {
    rootPath: 'string',
    gitRoot: 'string?',
    isGitRepo: 'boolean',
    branch: 'string?',
    upstream: 'string?',
    files: 'ProjectChangedFile[]',
    additions: 'number',
    deletions: 'number',
  },
  ProjectChangedFile: {
    path: 'string',
    oldPath: 'string?',
    status: 'string',
    additions: 'number',
    deletions: 'number',
    isUntracked: 'boolean',
  },
  ProjectFileEntry: {
    path: 'string',
    isDir: 'boolean',
    size: 'number?',
  },
  ProjectFileSnapshotEntry: {
    path: 'string',
    size: 'number',
    modifiedMs: 'number',
  },
  ProjectFilePair: {
    path: 'string',
    oldContent: 'string',
    newContent: 'string',
  },
  OperationResult: {
    success: 'boolean',
    stdout: 'string',
    stderr: 'string',
  },
  /** A child process's output as it arrives (progress of installers and Git operations). */
  OutputChunk: {
    stream: "'stdout'|'stderr'",
    text: 'string',
  },
  GitLensSummary: {
    rootPath: 'string',
    gitRoot: 'string?',
    repoName: 'string',
    isGitRepo: 'boolean',
    branch: 'string?',
    upstream: 'string?',
    head: 'string?',
    authorName: 'string?',
    ahead: 'number',
    behind: 'number',
    dirtyCount: 'number',
  },
  GitLensBranch: {
    name: 'string',
    fullName: 'string',
    isCurrent: 'boolean',
    isRemote: 'boolean',
    upstream: 'string?',
    head: 'string',
  },
  GitLensCommit: {
    hash: 'string',
    shortHash: 'string',
    parents: 'string[]',
    authorName: 'string',
    authorEmail: 'string',
    relativeTime: 'string',
    subject: 'string',
    refs: 'string[]',
  },
  GitLensWorktree: {
    path: 'string',
    branch: 'string?',
    head: 'string?',
    isCurrent: 'boolean',
    isBare: 'boolean',
    isDetached: 'boolean',
  },
  /** The three index stages of a conflicted file and its work-tree text. */
  ConflictStages: {
    base: 'string?',
    ours: 'string?',
    theirs: 'string?',
    merged: 'string',
  },
  AgentDetection: {
    agentType: 'string',
    installed: 'boolean',
    version: 'string?',
    command: 'string',
    /** Why a probe that ran says "not installed" (its command, how it ended, what it printed). */
    probeOutput: 'string?',
  },
  WindowPosition: { x: 'number', y: 'number' },
  WindowSize: { width: 'number', height: 'number' },
} as const satisfies Record<string, Record<string, string>>;

export type Records = typeof RECORDS;
type Rec<N extends keyof Records> = RecordType<Records[N], Records>;

export type StorageStats = Rec<'StorageStats'>;
export type AttachedSession = Rec<'AttachedSession'>;
export type ForegroundProcess = Rec<'ForegroundProcess'>;
export type PlatformInfo = Rec<'PlatformInfo'>;
export type GraphicsInfo = Rec<'GraphicsInfo'>;
export type AppResources = Rec<'AppResources'>;
export type ProjectStatus = Rec<'ProjectStatus'>;
export type ProjectChangedFile = Rec<'ProjectChangedFile'>;
export type ProjectFileEntry = Rec<'ProjectFileEntry'>;
export type ProjectFileSnapshotEntry = Rec<'ProjectFileSnapshotEntry'>;
export type ProjectFilePair = Rec<'ProjectFilePair'>;
export type OperationResult = Rec<'OperationResult'>;
export type OutputChunk = Rec<'OutputChunk'>;
export type AgentDetection = Rec<'AgentDetection'>;
export type GitLensSummary = Rec<'GitLensSummary'>;
export type GitLensBranch = Rec<'GitLensBranch'>;
export type GitLensCommit = Rec<'GitLensCommit'>;
export type GitLensWorktree = Rec<'GitLensWorktree'>;
export type ConflictStages = Rec<'ConflictStages'>;

export type StorageType = 'workspaces' | 'terminals' | 'history' | 'settings' | 'activity' | 'all';
