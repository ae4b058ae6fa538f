// The page's only way to its five documents. Inside the desktop shell it calls the
// backend's storage commands; outside it uses the browser's local storage (keys kelvra_*).
// Saves (and clears) of one document are chained so that they take effect in the order
// they were issued: an older state never overwrites a newer one.
import { invoke, isDesktop } from '../bridge/ipc';
import type { AppResources, PlatformInfo, StorageStats, StorageType } from '../bridge/types';

export type DocumentName = 'workspaces' | 'terminals' | 'history' | 'settings' | 'activity';

export const DOCUMENTS: readonly DocumentName[] = ['workspaces', 'terminals', 'history', 'settings', 'activity'];

const LOAD = {
  workspaces: 'load_workspaces',
  terminals: 'load_terminals',
  history: 'load_history',
  settings: 'load_settings',
  activity: 'load_activity',
} as const;

const SAVE = {
  workspaces: 'save_workspaces',
  terminals: 'save_terminals',
  history: 'save_history',
  settings: 'save_settings',
  activity: 'save_activity',
} as const;

export function browserKey(doc: DocumentName): string {
  return `kelvra_${doc}`;
}

/** Browser-storage key that keeps a rejected document's text in the fallback. */
export function keptCopyKey(doc: DocumentName): string {
  return `kelvra_${doc}.kept`;
}

// Tail of the pending operations of each document; each new one starts after it.
const queues = new Map<DocumentName, Promise<unknown>>();

function enqueue<T>(doc: DocumentName, op: () => Promise<T>): Promise<T> {
  const prev = queues.get(doc) ?? Promise.resolve();
  const next = prev.then(op, op);
  queues.set(doc, next.catch(() => undefined));
  return next;
}

function enqueueAll<T>(docs: readonly DocumentName[], op: () => Promise<T>): Promise<T> {
  const prev = Promise.all(docs.map((d) => queues.get(d) ?? Promise.resolve()));
  const next = prev.then(op, op);
  const settled = next.catch(() => undefined);
  for (const d of docs) queues.set(d, settled);
  return next;
}

function utf8Kb(text: string | null): number {
  return text === null ? 0 : new TextEncoder().encode(text).length / 1024;
}

function isNumberRecord(value: unknown, keys: readonly string[]): boolean {
  if (typeof value !== 'object' || value === null) return false;
  const rec = value as Record<string, unknown>;
  return keys.every((k) => typeof rec[k] === 'number');
}

const STATS_KEYS = ['workspaces_size', 'terminals_size', 'history_size', 'settings_size', 'activity_size', 'total_size'];
const RESOURCE_KEYS = ['cpu_usage', 'memory_mb', 'memory_percent'];

function checkPlatformInfo(value: unknown): PlatformInfo {
  const rec = value as Record<string, unknown> | null;
  const ok =
    typeof rec === 'object' && rec !== null &&
    ['os', 'arch', 'appDataDir', 'pathSeparator'].every((k) => typeof rec[k] === 'string') &&
    (rec.defaultShell === null || typeof rec.defaultShell === 'string');
  if (!ok) throw 'Unexpected platform information';
  return value as PlatformInfo;
}

function docsOf(type: StorageType): readonly DocumentName[] {
  return type === 'all' ? DOCUMENTS : [type];
}

export const storageService = {
  /** The document's text; the empty string when there is none. */
  async load(doc: DocumentName): Promise<string> {
    if (isDesktop()) return invoke(LOAD[doc]);
    return localStorage.getItem(browserKey(doc)) ?? '';
  },

  /** Replaces the document with the complete JSON text, after every earlier save of it. */
  save(doc: DocumentName, data: string): Promise<void> {
    return enqueue(doc, async () => {
      if (isDesktop()) {
        await invoke(SAVE[doc], { data });
      } else {
        localStorage.setItem(browserKey(doc), data);
      }
    });
  },

  /**
   * Keeps a copy of the document as it is now, before a later save replaces it. Used
   * when a document parsed but was rejected, so that the user's text is not lost.
   * Resolves with where the copy went, or null when there was nothing to keep.
   */
  keepCopy(doc: DocumentName): Promise<string | null> {
    return enqueue(doc, async () => {
      if (isDesktop()) return invoke('keep_storage_copy', { storageType: doc });
      const text = localStorage.getItem(browserKey(doc));
      if (text === null) return null;
      localStorage.setItem(keptCopyKey(doc), text);
      return keptCopyKey(doc);
    });
  },

  /** Deletes one document or (type "all") all five, after their pending saves. */
  clear(type: StorageType): Promise<void> {
    return enqueueAll(docsOf(type), async () => {
      if (isDesktop()) {
        await invoke('clear_storage', { storageType: type });
      } else {
        for (const d of docsOf(type)) localStorage.removeItem(browserKey(d));
      }
    });
  },

  async getStats(): Promise<StorageStats> {
    if (isDesktop()) {
      const stats = await invoke('get_storage_stats');
      if (!isNumberRecord(stats, STATS_KEYS)) throw 'Unexpected storage statistics';
      return stats;
    }
    const size = (d: DocumentName) => utf8Kb(localStorage.getItem(browserKey(d)));
    const s = {
      workspaces_size: size('workspaces'),
      terminals_size: size('terminals'),
      history_size: size('history'),
      settings_size: size('settings'),
      activity_size: size('activity'),
    };
    const total = s.workspaces_size + s.terminals_size + s.history_size + s.settings_size + s.activity_size;
    return { ...s, total_size: total };
  },

  async getPlatformInfo(): Promise<PlatformInfo> {
    if (isDesktop()) return checkPlatformInfo(await invoke('get_platform_info'));
    return { os: 'web', arch: 'unknown', appDataDir: 'Browser localStorage', pathSeparator: '/', defaultShell: null };
  },

  async getAppResources(): Promise<AppResources> {
    if (isDesktop()) {
      const r = await invoke('get_app_resources');
      if (!isNumberRecord(r, RESOURCE_KEYS)) throw 'Unexpected resource figures';
      return r;
    }
    return { cpu_usage: 0, memory_mb: 0, memory_percent: 0 };
  },
};


/** Writes a failed background save to the console; the store keeps its state. */
export function logSaveFailure(doc: DocumentName) {
  return (error: unknown) => console.error(`Failed to save ${doc}:`, error);
}

export interface Repaired<T> {
  state: T;
  /** True when the document parsed but (part of) its content was thrown away. */
  rejected: boolean;
}

/**
 * Loads one document for a store's hydrate: empty text, a failed load or text that is
 * not JSON give the defaults; otherwise `repair` fills in defaults. A document that parsed
 * but was rejected is copied aside (before the store's next save replaces it) and the
 * fallback is logged. Nothing is saved here.
 */
export async function loadDocument<T>(
  doc: DocumentName,
  repair: (value: unknown) => Repaired<T>,
  defaults: () => T,
): Promise<T> {
  let text: string;
  try {
    text = await storageService.load(doc);
  } catch (error) {
    console.warn(`Failed to load ${doc}; starting with defaults:`, error);
    return defaults();
  }
  if (text === '') return defaults();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    console.warn(`The ${doc} document is not valid JSON; starting with defaults:`, error);
    // The desktop backend keeps a copy of unparsable text itself before overwriting it.
    if (!isDesktop()) keepRejectedCopy(doc);
    return defaults();
  }
  const { state, rejected } = repair(value);
  if (rejected) {
    console.warn(`The ${doc} document was rejected; using defaults for the rejected content`);
    keepRejectedCopy(doc);
  }
  return state;
}

function keepRejectedCopy(doc: DocumentName): void {
  storageService.keepCopy(doc).then(
    (where) => {
      if (where) console.warn(`Kept a copy of the rejected ${doc} document at ${where}`);
    },
    (error) => console.error(`Failed to keep a copy of the ${doc} document:`, error),
  );
}
