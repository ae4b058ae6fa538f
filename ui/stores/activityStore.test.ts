import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { useActivityStore, type ActivityItemInput } from './activityStore';
import { createFakeBackend, settle, useFakeBackend, type FakeBackend } from './fakeBackend.testutil';
import { useHistoryStore } from './historyStore';

vi.mock('../bridge/ipc', async () => (await import('./fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  useActivityStore.setState(useActivityStore.getInitialState(), true);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const store = () => useActivityStore.getState();
const saved = () => JSON.parse(fb.files.get('activity') ?? 'null');
const completion = (n: number): ActivityItemInput => ({ kind: 'terminal-completed', workspaceId: 'w', workspaceName: `W${n}` });
const fileItem = (path: string): ActivityItemInput => ({ kind: 'file-modified', workspaceId: 'w', workspaceName: 'W', relativePath: path });
const items = (n: number) => Array.from({ length: n }, (_, i) => ({ ...completion(i), id: `i${i}`, read: false, createdAt: 'c' }));

describe('loading the activity document', () => {
  it.each([
    ['maxItems 3 becomes 10', { maxItems: 3 }, 20, 10, 10],
    ['maxItems 1000 becomes 500 and cuts the list to the newest 500', { maxItems: 1000 }, 600, 500, 500],
    ['maxItems 99.6 rounds to 100', { maxItems: 99.6 }, 5, 100, 5],
    ['a non-number maxItems gives 100', { maxItems: '50' }, 150, 100, 100],
  ])('%s', async (_l, settings, stored, maxItems, kept) => {
    fb.files.set('activity', JSON.stringify({ items: items(stored), settings }));
    await store().hydrate();
    expect(store().settings.maxItems).toBe(maxItems);
    expect(store().items).toHaveLength(kept);
    expect(store().items[0].id).toBe('i0');
    expect(fb.calls.some((c) => c.cmd === 'save_activity')).toBe(false);
  });

  it('items that are not a list load as none, and the document is copied aside', async () => {
    fb.files.set('activity', JSON.stringify({ items: { a: 1 }, settings: { markReadOnOpen: null, includeFileChanges: false } }));
    await store().hydrate();
    await settle();
    expect(store().items).toEqual([]);
    expect(store().settings).toEqual({ maxItems: 100, includeTerminalCompletions: true, includeFileChanges: false, markReadOnOpen: false, desktopNotifications: true });
    expect(fb.kept).toHaveLength(1);
    expect(store().isHydrated).toBe(true);
  });
});

describe('ActivityStore operations', () => {
  it('adds items newest first, completing id/read/createdAt after the producer fields', async () => {
    const a = store().addActivity(completion(1));
    const b = store().addActivity({ ...fileItem('src/a.ts'), read: true });
    expect(store().items.map((i) => i.id)).toEqual([b.id, a.id]);
    expect(Object.keys(a)).toEqual(['kind', 'workspaceId', 'workspaceName', 'id', 'read', 'createdAt']);
    expect(b.read).toBe(true);
    await settle();
    expect(Object.keys(saved())).toEqual(['items', 'settings']);
    expect(Object.keys(saved().settings)).toEqual(['maxItems', 'includeTerminalCompletions', 'includeFileChanges', 'markReadOnOpen', 'desktopNotifications']);
    expect(saved().items).toHaveLength(2);
  });

  it('an item the settings do not admit is returned but not stored', () => {
    store().updateSettings({ includeTerminalCompletions: false });
    const item = store().addActivity(completion(1));
    expect(item.id).toBeTruthy();
    expect(store().items).toEqual([]);
    store().addActivity(fileItem('x'));
    expect(store().items).toHaveLength(1);
    // A question of an agent is let in whatever the settings say.
    store().updateSettings({ includeFileChanges: false });
    store().addActivity({ kind: 'needs-approval', workspaceId: 'w', workspaceName: 'W' });
    expect(store().items.map((i) => i.kind)).toEqual(['needs-approval']);
  });

  it('marks the items of one workspace read', () => {
    store().addActivity(completion(1));
    store().addActivity({ ...completion(2), workspaceId: 'other' });
    store().markWorkspaceRead('w');
    expect(store().items.map((i) => [i.workspaceId, i.read])).toEqual([
      ['other', false],
      ['w', true],
    ]);
  });

  it('turning an option off deletes the items it no longer admits; the list stays cut to maxItems', () => {
    for (let i = 0; i < 15; i++) store().addActivity(i % 3 === 0 ? fileItem(`f${i}`) : completion(i));
    store().updateSettings({ includeTerminalCompletions: false });
    expect(store().items.map((i) => i.kind)).toEqual(Array(5).fill('file-modified'));
    store().updateSettings({ includeTerminalCompletions: true, maxItems: 3 });
    expect(store().settings.maxItems).toBe(10);
    expect(store().items).toHaveLength(5);
  });

  it('adding past maxItems drops the oldest items, in memory and in the saved document', async () => {
    store().updateSettings({ maxItems: 10 });
    const added = Array.from({ length: 13 }, (_, i) => store().addActivity(completion(i)));
    const newestTen = added.slice(3).reverse().map((i) => i.id);
    expect(store().items.map((i) => i.id)).toEqual(newestTen);
    await settle();
    expect(saved().items.map((i: { id: string }) => i.id)).toEqual(newestTen);
  });

  it('"Max notifications" applies only the committed value: typing 200 keeps the items', () => {
    for (let i = 0; i < 50; i++) store().addActivity(completion(i));
    // The field's text while typing never reaches the store; only the commit does.
    expect(store().commitMaxItems('200')).toBe(200);
    expect(store().items).toHaveLength(50);
    expect(store().commitMaxItems('2')).toBe(10);
    expect(store().items).toHaveLength(10);
    expect(store().commitMaxItems('')).toBe(10);
    expect(store().commitMaxItems('abc')).toBe(10);
    expect(store().commitMaxItems('9999')).toBe(500);
  });

  it('markRead, markAllRead and clearAll save the whole document', async () => {
    const a = store().addActivity(completion(1));
    store().addActivity(completion(2));
    store().markRead(a.id);
    expect(store().items.map((i) => i.read)).toEqual([false, true]);
    store().markAllRead();
    expect(store().items.every((i) => i.read)).toBe(true);
    store().updateSettings({ maxItems: 42 });
    store().clearAll();
    await settle();
    expect(saved()).toEqual({ items: [], settings: { maxItems: 42, includeTerminalCompletions: true, includeFileChanges: true, markReadOnOpen: false, desktopNotifications: true } });
  });
});

describe('history store', () => {
  it('loads entries, keeps newest first and at most 1000', async () => {
    fb.files.set('history', JSON.stringify({ entries: Array.from({ length: 1000 }, (_, i) => ({ id: `${i}` })) }));
    await useHistoryStore.getState().hydrate();
    useHistoryStore.getState().addEntry({ workspaceId: 'w', command: 'ls', output: '' });
    const entries = useHistoryStore.getState().entries;
    expect(entries).toHaveLength(1000);
    expect(entries[0].command).toBe('ls');
    expect(entries[999].id).toBe('998');
  });
});
