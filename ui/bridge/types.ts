// Records exchanged with the backend. Keys and order as the backend sends them.

export interface StorageStats {
  workspaces_size: number;
  terminals_size: number;
  history_size: number;
  settings_size: number;
  activity_size: number;
  total_size: number;
}

export interface PlatformInfo {
  os: string;
  arch: string;
  appDataDir: string;
  pathSeparator: string;
  defaultShell: string | null;
}

/** The OpenGL renderer the webview gets: a GPU driver or a software rasteriser. */
export interface GraphicsInfo {
  renderer: string | null;
  software: boolean;
  /** What visible terminals draw with: WebGL on a GPU, else xterm.js's own renderer. */
  terminalRenderer: 'webgl' | 'dom';
}

export interface AppResources {
  cpu_usage: number;
  memory_mb: number;
  memory_percent: number;
}

export interface ProjectChangedFile {
  path: string;
  oldPath: string | null;
  status: string;
  additions: number;
  deletions: number;
  isUntracked: boolean;
}

export interface ProjectStatus {
  rootPath: string;
  gitRoot: string | null;
  isGitRepo: boolean;
  branch: string | null;
  upstream: string | null;
  files: ProjectChangedFile[];
  additions: number;
  deletions: number;
}

export interface ProjectFileEntry {
  path: string;
  isDir: boolean;
  size: number | null;
}

export interface ProjectFileSnapshotEntry {
  path: string;
  size: number;
  modifiedMs: number;
}

export interface ProjectFilePair {
  path: string;
  oldContent: string;
  newContent: string;
}

export interface OperationResult {
  success: boolean;
  stdout: string;
  stderr: string;
}

export interface AgentDetection {
  agentType: string;
  installed: boolean;
  version: string | null;
  command: string;
  /** Why a probe that ran says "not installed" (its command, how it ended, what it printed). */
  probeOutput?: string | null;
}

/** The job in the foreground of a terminal (the shell itself in front is `null`). */
export interface ForegroundProcess {
  pid: number;
  /** The process name (comm). */
  name: string;
  argv: string[];
  /** The catalog's agent this process runs, if any. */
  agentType: string | null;
}

/** A terminal session attached again after the page reloaded. */
export interface AttachedSession {
  id: number;
  /** Its recent output (unread output included), to redraw the screen. */
  replay: string;
  /** The folder it was created with. */
  cwd: string | null;
}

export type StorageType = 'workspaces' | 'terminals' | 'history' | 'settings' | 'activity' | 'all';
