// An in-memory stand-in for the backend, typed against the command contract, for page
// tests that mock the bridge (vi.mock('../bridge/ipc')). It answers the storage commands
// itself; a test answers any other command with `on`, with handlers whose arguments and
// results are the contract's own types.
import { vi, type Mock } from 'vitest';
import type { CommandArgs, CommandName, CommandResults } from '../bridge/commands';
import type { ProjectStatus } from '../bridge/types';

export type Handler<N extends CommandName> = (args: CommandArgs<N>) => CommandResults[N] | Promise<CommandResults[N]>;

export interface Call {
  cmd: CommandName;
  args: Record<string, unknown>;
}

export interface FakeBackend {
  files: Map<string, string>;
  kept: string[];
  dirs: Set<string>;
  /** Commands that fail with the given error text. */
  failing: Map<CommandName, string>;
  calls: Call[];
  /** Answers `name` with `handler` from now on (a later `on` for the same name replaces it). */
  on<N extends CommandName>(name: N, handler: Handler<N>): void;
  handle<N extends CommandName>(cmd: N, args: CommandArgs<N>): Promise<CommandResults[N]>;
}

const DOCS = ['workspaces', 'terminals', 'history', 'settings', 'activity'];

type AnyHandler = (args: Record<string, unknown>) => unknown;

export function createFakeBackend(): FakeBackend {
  const handlers = new Map<CommandName, AnyHandler>();

  // The storage, folder and platform commands, answered from the fields below.
  const builtIn = (cmd: string, args: Record<string, unknown>): unknown => {
    const [verb, doc] = cmd.split(/_(.*)/s);
    if (verb === 'load' && DOCS.includes(doc)) return fb.files.get(doc) ?? '';
    if (verb === 'save' && DOCS.includes(doc)) {
      fb.files.set(doc, String(args.data));
      return null;
    }
    switch (cmd) {
      case 'keep_storage_copy': {
        const type = String(args.storageType);
        if (!fb.files.has(type)) return null;
        fb.kept.push(`${type}:${fb.files.get(type)}`);
        return `/data/${type}.json.kept`;
      }
      case 'clear_storage': {
        const type = String(args.storageType);
        for (const d of type === 'all' ? DOCS : [type]) fb.files.delete(d);
        return null;
      }
      case 'dir_exists':
        return fb.dirs.has(String(args.path));
      case 'get_storage_stats': {
        const kb = (d: string) => new TextEncoder().encode(fb.files.get(d) ?? '').length / 1024;
        const s = {
          workspaces_size: kb('workspaces'),
          terminals_size: kb('terminals'),
          history_size: kb('history'),
          settings_size: kb('settings'),
          activity_size: kb('activity'),
        };
        return { ...s, total_size: Object.values(s).reduce((a, b) => a + b, 0) };
      }
      case 'get_platform_info':
        return { os: 'linux', arch: 'x86_64', appDataDir: '/data', pathSeparator: '/', defaultShell: 'bash' };
      default:
        throw `Unknown command: ${cmd}`;
    }
  };

  const fb: FakeBackend = {
    files: new Map(),
    kept: [],
    dirs: new Set(),
    failing: new Map(),
    calls: [],
    on(name, handler) {
      handlers.set(name, handler as unknown as AnyHandler);
    },
    async handle(cmd, args) {
      const plain = (args ?? {}) as Record<string, unknown>;
      fb.calls.push({ cmd, args: plain });
      const failure = fb.failing.get(cmd);
      if (failure !== undefined) throw failure;
      const handler = handlers.get(cmd);
      return (handler ? await handler(plain) : builtIn(cmd, plain)) as CommandResults[typeof cmd];
    },
  };
  return fb;
}

/** Routes the mocked invoke to a fake backend. */
export function useFakeBackend(invoke: unknown, fb: FakeBackend): void {
  (invoke as Mock).mockImplementation((cmd: CommandName, args?: Record<string, unknown>) =>
    fb.handle(cmd, (args ?? {}) as never),
  );
}

/** A complete `project_status` answer for a folder (a clean Git repository by default). */
export function projectStatus(rootPath: string, changes: Partial<ProjectStatus> = {}): ProjectStatus {
  return {
    rootPath,
    gitRoot: rootPath,
    isGitRepo: true,
    branch: 'main',
    upstream: null,
    files: [],
    additions: 0,
    deletions: 0,
    ...changes,
  };
}

/** Lets every queued promise callback run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
}

export const ipcMock = () => ({
  invoke: vi.fn(),
  isDesktop: vi.fn(() => true),
});
