// ActivityStore: the activity feed's items (newest first) and settings, saved as the
// activity document. The run signals of one page run live in runSignalsStore.
import { create } from 'zustand';
import { isPlainObject, newId, nowIso } from './ids';
import { loadDocument, logSaveFailure, storageService, type Repaired } from './storageService';

/** `needs-approval`: an agent asks a yes/no question during a response and waits for it. */
export type ActivityKind = 'terminal-completed' | 'file-generated' | 'file-modified' | 'needs-approval';

/** The fields a producer gives an item. */
export interface ActivityItemFields {
  kind: ActivityKind;
  workspaceId: string;
  workspaceName: string;
  workspaceColor?: string;
  sessionId?: string;
  sessionTitle?: string;
  agentLabel?: string;
  rootPath?: string;
  durationMs?: number;
  exitCode?: number;
  relativePath?: string;
  /** The prompt that started the response (a finished response, a question). */
  prompt?: string;
}

export interface ActivityItemInput extends ActivityItemFields {
  id?: string;
  read?: boolean;
  createdAt?: string;
}

export interface ActivityItem extends ActivityItemFields {
  id: string;
  read: boolean;
  createdAt: string;
  [unknownKey: string]: unknown;
}

export interface ActivitySettings {
  maxItems: number;
  includeTerminalCompletions: boolean;
  includeFileChanges: boolean;
  markReadOnOpen: boolean;
  /** A desktop notification when a run completes while the window is in the background. */
  desktopNotifications: boolean;
}

export const MIN_ACTIVITY_ITEMS = 10;
export const MAX_ACTIVITY_ITEMS = 500;

export const DEFAULT_ACTIVITY_SETTINGS: ActivitySettings = {
  maxItems: 100,
  includeTerminalCompletions: true,
  includeFileChanges: true,
  markReadOnOpen: false,
  desktopNotifications: true,
};

interface ActivityDocument {
  items: ActivityItem[];
  settings: ActivitySettings;
}

export interface ActivityState extends ActivityDocument {
  isHydrated: boolean;
  hydrate(): Promise<void>;
  addActivity(fields: ActivityItemInput): ActivityItem;
  markRead(id: string): void;
  markAllRead(): void;
  clearAll(): void;
  /** Marks every item of a workspace read (the workspace was deleted). */
  markWorkspaceRead(workspaceId: string): void;
  updateSettings(changes: Partial<ActivitySettings>): void;
  /**
   * Applies the text of the "Max notifications" field once it is committed (Enter or
   * leaving the field), never per keystroke: typing 200 must not pass through 2 and cut
   * the feed to 10 items. Text that is not a number leaves the setting unchanged.
   * Returns the value now in effect, for the field to show.
   */
  commitMaxItems(text: string): number;
}

const bool = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);

/** Normalises feed settings: maxItems a number rounded and clamped to 10..500; bools default. */
export function normalizeActivitySettings(value: unknown): ActivitySettings {
  const raw = isPlainObject(value) ? value : {};
  const max = typeof raw.maxItems === 'number' && Number.isFinite(raw.maxItems) ? raw.maxItems : 100;
  return {
    maxItems: Math.min(MAX_ACTIVITY_ITEMS, Math.max(MIN_ACTIVITY_ITEMS, Math.round(max))),
    includeTerminalCompletions: bool(raw.includeTerminalCompletions, true),
    includeFileChanges: bool(raw.includeFileChanges, true),
    markReadOnOpen: bool(raw.markReadOnOpen, false),
    desktopNotifications: bool(raw.desktopNotifications, true),
  };
}

/**
 * Whether the settings let an item into the feed. A question is always let in: an agent
 * blocked on one is the most expensive thing to miss.
 */
export function isAdmitted(item: Pick<ActivityItem, 'kind'>, settings: ActivitySettings): boolean {
  if (item.kind === 'needs-approval') return true;
  if (item.kind === 'terminal-completed') return settings.includeTerminalCompletions;
  if (item.kind === 'file-generated' || item.kind === 'file-modified') return settings.includeFileChanges;
  return false;
}

function defaultDocument(): ActivityDocument {
  return { items: [], settings: { ...DEFAULT_ACTIVITY_SETTINGS } };
}

/** Settings first; items kept only as an array, cut to maxItems (not checked one by one). */
export function repairActivityDocument(value: unknown): Repaired<ActivityDocument> {
  if (!isPlainObject(value)) return { state: defaultDocument(), rejected: true };
  const settings = normalizeActivitySettings(value.settings);
  const raw = value.items;
  const items = Array.isArray(raw) ? (raw as ActivityItem[]).slice(0, settings.maxItems) : [];
  return { state: { items, settings }, rejected: raw !== undefined && !Array.isArray(raw) };
}

export function serializeActivity(doc: ActivityDocument): string {
  return JSON.stringify({ items: doc.items, settings: doc.settings });
}

export const useActivityStore = create<ActivityState>()((set, get) => {
  const commit = (doc: Partial<ActivityDocument>) => {
    set(doc);
    const { items, settings } = get();
    storageService.save('activity', serializeActivity({ items, settings })).catch(logSaveFailure('activity'));
  };

  const updateSettings = (changes: Partial<ActivitySettings>) => {
    const settings = normalizeActivitySettings({ ...get().settings, ...changes });
    const items = get().items.filter((i) => isAdmitted(i, settings)).slice(0, settings.maxItems);
    commit({ items, settings });
  };

  return {
    ...defaultDocument(),
    isHydrated: false,

    async hydrate() {
      const doc = await loadDocument('activity', repairActivityDocument, defaultDocument);
      set({ ...doc, isHydrated: true });
    },

    addActivity(fields) {
      const item = {
        ...fields,
        id: fields.id ?? newId(),
        read: fields.read ?? false,
        createdAt: fields.createdAt ?? nowIso(),
      } as ActivityItem;
      const { settings, items } = get();
      if (!isAdmitted(item, settings)) return item;
      commit({ items: [item, ...items].slice(0, settings.maxItems) });
      return item;
    },

    markRead(id) {
      commit({ items: get().items.map((i) => (i.id === id ? { ...i, read: true } : i)) });
    },

    markAllRead() {
      commit({ items: get().items.map((i) => ({ ...i, read: true })) });
    },

    clearAll() {
      commit({ items: [] });
    },

    markWorkspaceRead(workspaceId) {
      const items = get().items;
      if (!items.some((i) => i.workspaceId === workspaceId && !i.read)) return;
      commit({ items: items.map((i) => (i.workspaceId === workspaceId ? { ...i, read: true } : i)) });
    },

    updateSettings,

    commitMaxItems(text) {
      const value = Number(text.trim());
      if (text.trim() !== '' && Number.isFinite(value)) updateSettings({ maxItems: value });
      return get().settings.maxItems;
    },
  };
});

/** Number of unread items (the badge of the Activity button). */
export function selectUnreadCount(state: Pick<ActivityState, 'items'>): number {
  return state.items.reduce((n, i) => n + (i.read ? 0 : 1), 0);
}
