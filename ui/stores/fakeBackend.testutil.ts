// An in-memory stand-in for the backend's storage and project commands, for page tests
// that mock the bridge (vi.mock('../bridge/ipc')).
import { vi, type Mock } from 'vitest';

export interface FakeBackend {
  files: Map<string, string>;
  kept: string[];
  dirs: Set<string>;
  /** Commands that fail with the given error text. */
  failing: Map<string, string>;
  calls: { cmd: string; args: Record<string, unknown> }[];
  handle(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

const DOCS = ['workspaces', 'terminals', 'history', 'settings', 'activity'];

export function createFakeBackend(): FakeBackend {
  const fb: FakeBackend = {
    files: new Map(),
    kept: [],
    dirs: new Set(),
    failing: new Map(),
    calls: [],
    async handle(cmd, args = {}) {
      fb.calls.push({ cmd, args });
      const failure = fb.failing.get(cmd);
      if (failure !== undefined) throw failure;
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
    },
  };
  return fb;
}

/** Routes the mocked invoke to a fake backend. */
export function useFakeBackend(invoke: unknown, fb: FakeBackend): void {
  (invoke as Mock).mockImplementation((cmd: string, args?: Record<string, unknown>) => fb.handle(cmd, args));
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
