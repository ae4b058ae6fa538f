// The typed contract of every backend command: argument keys with their kinds (checked
// against the backend's own table by a test) and result types.
import type {
  AgentDetection,
  AppResources,
  AttachedSession,
  ForegroundProcess,
  GraphicsInfo,
  OperationResult,
  PlatformInfo,
  ProjectFileEntry,
  ProjectFilePair,
  ProjectFileSnapshotEntry,
  ProjectStatus,
  StorageStats,
} from './types';

export type ArgKind = 'string' | 'string?' | 'bool' | 'u16' | 'u32' | 'u32?' | 'i32' | 'u64' | 'json';

export const COMMAND_ARGS = {
  get_storage_stats: {},
  get_platform_info: {},
  save_workspaces: { data: 'string' },
  load_workspaces: {},
  save_terminals: { data: 'string' },
  load_terminals: {},
  save_history: { data: 'string' },
  load_history: {},
  save_activity: { data: 'string' },
  load_activity: {},
  save_settings: { data: 'string' },
  load_settings: {},
  clear_storage: { storageType: 'string' },
  keep_storage_copy: { storageType: 'string' },
  pty_create: { cwd: 'string?', terminalId: 'string?' },
  pty_attach: { terminalId: 'string' },
  pty_read: { id: 'u64' },
  pty_write: { id: 'u64', data: 'string' },
  pty_resize: { id: 'u64', rows: 'u16', cols: 'u16' },
  pty_close: { id: 'u64' },
  pty_foreground: { id: 'u64' },
  get_app_resources: {},
  dir_exists: { path: 'string' },
  graphics_info: {},
  project_status: { rootPath: 'string' },
  project_file_pair: { rootPath: 'string', relativePath: 'string', oldRelativePath: 'string?' },
  project_file_tree: { rootPath: 'string' },
  project_file_snapshot: { rootPath: 'string' },
  project_read_file: { rootPath: 'string', relativePath: 'string' },
  agent_detect: { agentType: 'string' },
  agent_detect_all: {},
  agent_install: { agentType: 'string' },
  pick_folder: { title: 'string' },
  notify_desktop: { title: 'string', body: 'string', tag: 'string' },
  openspec_version: {},
  app_version: {},
  window_exists: { label: 'string' },
  window_show: { label: 'string' },
  window_hide: { label: 'string' },
  window_set_position: { label: 'string', x: 'i32', y: 'i32', logical: 'bool' },
  window_outer_position: { label: 'string' },
  window_inner_size: { label: 'string' },
  window_scale_factor: { label: 'string' },
  window_set_size: { label: 'string', width: 'u32', height: 'u32', logical: 'bool' },
  window_set_size_limits: {
    label: 'string',
    minWidth: 'u32?',
    minHeight: 'u32?',
    maxWidth: 'u32?',
    maxHeight: 'u32?',
    logical: 'bool',
  },
  window_set_focusable: { label: 'string', focusable: 'bool' },
  window_set_all_workspaces: { label: 'string', allWorkspaces: 'bool' },
  window_set_always_on_top: { label: 'string', alwaysOnTop: 'bool' },
  emit_event: { event: 'string', payload: 'json', target: 'string?' },
  pet_configure_overlay: {},
  pet_is_cursor_inside: {},
} as const satisfies Record<string, Record<string, ArgKind>>;

export interface CommandResults {
  get_storage_stats: StorageStats;
  get_platform_info: PlatformInfo;
  save_workspaces: null;
  load_workspaces: string;
  save_terminals: null;
  load_terminals: string;
  save_history: null;
  load_history: string;
  save_activity: null;
  load_activity: string;
  save_settings: null;
  load_settings: string;
  clear_storage: null;
  keep_storage_copy: string | null;
  pty_create: number;
  pty_attach: AttachedSession | null;
  pty_read: string;
  pty_write: null;
  pty_resize: null;
  pty_close: null;
  pty_foreground: ForegroundProcess | null;
  get_app_resources: AppResources;
  dir_exists: boolean;
  graphics_info: GraphicsInfo;
  project_status: ProjectStatus;
  project_file_pair: ProjectFilePair;
  project_file_tree: ProjectFileEntry[];
  project_file_snapshot: ProjectFileSnapshotEntry[];
  project_read_file: string;
  agent_detect: AgentDetection;
  agent_detect_all: AgentDetection[];
  agent_install: OperationResult;
  pick_folder: string | null;
  notify_desktop: boolean;
  openspec_version: string | null;
  app_version: string;
  window_exists: boolean;
  window_show: null;
  window_hide: null;
  window_set_position: null;
  window_outer_position: { x: number; y: number };
  window_inner_size: { width: number; height: number };
  window_scale_factor: number;
  window_set_size: null;
  window_set_size_limits: null;
  window_set_focusable: null;
  window_set_all_workspaces: null;
  window_set_always_on_top: null;
  emit_event: null;
  pet_configure_overlay: null;
  pet_is_cursor_inside: boolean;
}

export type CommandName = keyof typeof COMMAND_ARGS & keyof CommandResults;

type KindType<K> = K extends 'string'
  ? string
  : K extends 'string?'
    ? string | null
    : K extends 'bool'
      ? boolean
      : K extends 'u32?'
        ? number | null
        : K extends 'json'
          ? unknown
          : number;

type Spec<N extends CommandName> = (typeof COMMAND_ARGS)[N];
type RequiredKeys<S> = { [P in keyof S]: S[P] extends `${string}?` ? never : P }[keyof S];
type OptionalKeys<S> = { [P in keyof S]: S[P] extends `${string}?` ? P : never }[keyof S];

export type CommandArgs<N extends CommandName> = {
  [P in RequiredKeys<Spec<N>>]: KindType<Spec<N>[P]>;
} & { [P in OptionalKeys<Spec<N>>]?: KindType<Spec<N>[P]> };
