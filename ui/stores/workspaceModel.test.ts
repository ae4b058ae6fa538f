import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { applyWorkspaceEdit, createWorkspaceFromForm, joinPath, runOpenSpecStartupCheck, validateWorkspaceName } from '../workspaces/workspaceActions';
import { activeProjectOf } from './activeProject';
import { createFakeBackend, settle, useFakeBackend, type FakeBackend } from './fakeBackend.testutil';
import { resetPaletteCounter } from './palette';
import { useSessionStore } from './sessionStore';
import { useWorkspaceStore } from './workspaceStore';

vi.mock('../bridge/ipc', async () => (await import('./fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  resetPaletteCounter();
  useWorkspaceStore.setState(useWorkspaceStore.getInitialState(), true);
  useSessionStore.setState(useSessionStore.getInitialState(), true);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

const savedWorkspaces = () => JSON.parse(fb.files.get('workspaces') ?? 'null');
const savedTerminals = () => JSON.parse(fb.files.get('terminals') ?? 'null');

async function hydrateBoth() {
  await Promise.all([useWorkspaceStore.getState().hydrate(), useSessionStore.getState().hydrate()]);
}

describe('loading the workspaces and terminals documents', () => {
  it('gives colourless workspaces the palette in order, saving them only with the next change', async () => {
    fb.files.set('workspaces', JSON.stringify({
      workspaces: [
        { id: 'a', name: 'A', createdAt: 'c', updatedAt: 'u', extra: { keep: 1 } },
        { id: 'b', name: 'B', multiSource: true },
        { id: 'c', name: 'C' },
      ],
      activeWorkspaceId: '',
      topLevelJunk: 1,
    }));
    await hydrateBoth();
    const ws = useWorkspaceStore.getState();
    expect(ws.isHydrated).toBe(true);
    expect(ws.workspaces.map((w) => w.color)).toEqual(['#3b82f6', '#ef4444', '#22c55e']);
    expect(ws.activeWorkspaceId).toBeNull();
    expect(fb.calls.filter((c) => c.cmd.startsWith('save_'))).toEqual([]);

    ws.setActiveWorkspace('b');
    await settle();
    const doc = savedWorkspaces();
    expect(Object.keys(doc)).toEqual(['workspaces', 'activeWorkspaceId']);
    expect(doc.workspaces[0]).toEqual({
      id: 'a', name: 'A', multiSource: false, color: '#3b82f6', openspecInitRequested: false,
      createdAt: 'c', updatedAt: 'u', extra: { keep: 1 },
    });
    expect(Object.keys(doc.workspaces[0])).toEqual([
      'id', 'name', 'multiSource', 'color', 'openspecInitRequested', 'createdAt', 'updatedAt', 'extra',
    ]);
    expect(doc.activeWorkspaceId).toBe('b');
  });

  it.each([
    ['missing files', undefined, undefined],
    ['invalid JSON', '{"workspaces":[', '{oops'],
    ['empty objects', '{}', '{}'],
  ])('starts empty with %s and writes nothing', async (_label, wsText, termText) => {
    if (wsText !== undefined) fb.files.set('workspaces', wsText);
    if (termText !== undefined) fb.files.set('terminals', termText);
    await hydrateBoth();
    expect(useWorkspaceStore.getState()).toMatchObject({ workspaces: [], activeWorkspaceId: null, isHydrated: true });
    expect(useSessionStore.getState()).toMatchObject({ sessions: [], activeSessionId: null, isHydrated: true });
    expect(fb.calls.filter((c) => c.cmd.startsWith('save_'))).toEqual([]);
  });

  it('a failed load marks the store hydrated with defaults', async () => {
    fb.failing.set('load_terminals', 'Permission denied (os error 13)');
    await useSessionStore.getState().hydrate();
    expect(useSessionStore.getState()).toMatchObject({ sessions: [], isHydrated: true });
  });

  it.each([
    ['a record that is not an object', [{ id: 'a', name: 'A' }, 'b', null, 7, [{ id: 'c' }]]],
    ['a list of records that is not a list', { a: { id: 'a', name: 'A' } }],
  ])('loading drops %s, flags the document and keeps a copy of it', async (_label, workspaces) => {
    const text = JSON.stringify({ workspaces, activeWorkspaceId: 'a' });
    fb.files.set('workspaces', text);
    await useWorkspaceStore.getState().hydrate();
    await settle();
    const kept = Array.isArray(workspaces) ? ['a'] : [];
    expect(useWorkspaceStore.getState().workspaces.map((w) => w.id)).toEqual(kept);
    expect(fb.kept).toEqual([`workspaces:${text}`]);
  });

  it('a document whose every record is an object is not flagged', async () => {
    const text = JSON.stringify({ workspaces: [{ id: 'a', name: 'A' }, { id: 'b', name: 'B', extra: [1] }], activeWorkspaceId: 'a' });
    fb.files.set('workspaces', text);
    await useWorkspaceStore.getState().hydrate();
    await settle();
    expect(useWorkspaceStore.getState().workspaces.map((w) => w.id)).toEqual(['a', 'b']);
    expect(fb.kept).toEqual([]);
  });

  it('keeps a copy of a document that parsed but was thrown away', async () => {
    fb.files.set('workspaces', '{"workspaces":{"a":1}}');
    await useWorkspaceStore.getState().hydrate();
    await settle();
    expect(fb.kept).toEqual(['workspaces:{"workspaces":{"a":1}}']);
  });
});

describe('WorkspaceStore', () => {
  it('creates workspaces active, with palette colours and exact timestamps', () => {
    const s = useWorkspaceStore.getState();
    const a = s.createWorkspace({ name: 'A', path: '/p' });
    const b = s.createWorkspace({ name: 'B', color: '#14b8a6' });
    const c = s.createWorkspace({ name: 'C' });
    expect([a.color, b.color, c.color]).toEqual(['#3b82f6', '#14b8a6', '#ef4444']);
    expect(a.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect('path' in b).toBe(false);
    expect(useWorkspaceStore.getState().activeWorkspaceId).toBe(c.id);
  });

  it('the palette wraps after the tenth colour', () => {
    const colors = Array.from({ length: 11 }, (_, i) => useWorkspaceStore.getState().createWorkspace({ name: `${i}` }).color);
    expect(colors[10]).toBe(colors[0]);
    expect(new Set(colors).size).toBe(10);
  });

  it('deleting the active workspace activates the first remaining and removes its terminals', async () => {
    const s = useWorkspaceStore.getState();
    const a = s.createWorkspace({ name: 'A' });
    const b = s.createWorkspace({ name: 'B' });
    const sessions = useSessionStore.getState();
    sessions.addSession(a.id, '/a');
    const tb = sessions.addSession(b.id, '/b');
    sessions.addSession(b.id, '/b2');
    useSessionStore.getState().setActiveSession(tb.id);
    useWorkspaceStore.getState().deleteWorkspace(b.id);
    expect(useWorkspaceStore.getState().activeWorkspaceId).toBe(a.id);
    expect(useSessionStore.getState().sessions.map((t) => t.workspaceId)).toEqual([a.id]);
    expect(useSessionStore.getState().activeSessionId).toBe(useSessionStore.getState().sessions[0].id);
    await settle();
    expect(savedTerminals().sessions).toHaveLength(1);
    expect(savedWorkspaces().workspaces).toHaveLength(1);
  });

  it('updating an unknown id changes nothing but still saves; a path set to none is removed', async () => {
    const w = useWorkspaceStore.getState().createWorkspace({ name: 'A', path: '/p' });
    await settle();
    const saves = () => fb.calls.filter((c) => c.cmd === 'save_workspaces').length;
    const before = saves();
    useWorkspaceStore.getState().updateWorkspace('nope', { name: 'X' });
    await settle();
    expect(saves()).toBe(before + 1);
    useWorkspaceStore.getState().updateWorkspace(w.id, { path: undefined, name: 'B' });
    await settle();
    expect(savedWorkspaces().workspaces[0]).not.toHaveProperty('path');
    expect(savedWorkspaces().workspaces[0].name).toBe('B');
  });
});

describe('SessionStore', () => {
  it('numbers default titles by the workspace count, so titles can repeat', () => {
    const s = useSessionStore.getState();
    const t1 = s.addSession('w', '/p');
    s.addSession('other', '/q');
    const t2 = s.addSession('w', '/p');
    expect([t1.title, t2.title]).toEqual(['Terminal 1', 'Terminal 2']);
    useSessionStore.getState().removeSession(t1.id);
    expect(useSessionStore.getState().addSession('w').title).toBe('Terminal 2');
  });

  it('closing the active terminal activates the first of the whole list, whatever its workspace', () => {
    const s = useSessionStore.getState();
    const b1 = s.addSession('B');
    s.addSession('A');
    const a2 = s.addSession('A');
    expect(useSessionStore.getState().activeSessionId).toBe(a2.id);
    useSessionStore.getState().removeSession(a2.id);
    expect(useSessionStore.getState().activeSessionId).toBe(b1.id);
    const project = activeProjectOf(
      [{ id: 'A', name: 'A', multiSource: true, color: '#fff', openspecInitRequested: false, createdAt: '', updatedAt: '' }],
      'A', useSessionStore.getState().sessions, useSessionStore.getState().activeSessionId,
    );
    expect(project.activeSession).toBeNull();
    expect(project.rootPath).toBeNull();
  });

  it('writes records with keys in order, clears the init command and keeps unknown keys', async () => {
    fb.files.set('terminals', JSON.stringify({
      sessions: [{ createdAt: 'c', id: 't', workspaceId: 'w', title: 'T', future: true, initCommand: 'x' }],
      activeSessionId: '',
    }));
    await useSessionStore.getState().hydrate();
    expect(useSessionStore.getState().activeSessionId).toBeNull();
    useSessionStore.getState().setSessionInitCommand('t', undefined);
    useSessionStore.getState().updateSessionContinuity('t', { agentStatus: 'resumable', lastPrompt: 'hi' });
    await settle();
    const rec = savedTerminals().sessions[0];
    expect(Object.keys(rec)).toEqual(['id', 'workspaceId', 'title', 'agentStatus', 'lastPrompt', 'createdAt', 'future']);
  });
});

describe('active project', () => {
  const ws = (over: object) => ({ id: 'w', name: 'W', multiSource: false, color: '#fff', openspecInitRequested: false, createdAt: '', updatedAt: '', ...over });
  const term = (over: object) => ({ id: 't', workspaceId: 'w', title: 'T', createdAt: '', ...over });
  it.each([
    ['single source uses the workspace path', ws({ path: '/w' }), term({ sourcePath: '/t' }), '/w'],
    ['multi source uses the active terminal path', ws({ path: '/w', multiSource: true }), term({ sourcePath: '/t' }), '/t'],
    ['multi source without a source path has none', ws({ multiSource: true }), term({}), null],
    ['no path has none', ws({}), term({}), null],
  ])('%s', (_l, workspace, session, root) => {
    expect(activeProjectOf([workspace], 'w', [session], 't').rootPath).toBe(root);
  });
});

describe('workspace dialogs', () => {
  it.each([
    ['', 'Name is required'],
    [' ', null],
    ['x'.repeat(100), null],
    ['x'.repeat(101), 'String must contain at most 100 character(s)'],
  ])('name %j gives %j', (name, error) => {
    expect(validateWorkspaceName(name)).toBe(error);
  });

  it.each([
    ['/home/u/proj', '/home/u/proj/openspec'],
    ['/home/u/proj//', '/home/u/proj/openspec'],
    ['C:\\proj\\', 'C:\\proj\\openspec'],
    ['C:\\a/b', 'C:\\a/b/openspec'],
    ['/', '/openspec'],
  ])('joins %j with openspec', (folder, joined) => {
    expect(joinPath(folder, 'openspec')).toBe(joined);
  });

  it('"Initialize OpenSpec" adds an "openspec init" terminal only when the folder lacks openspec', async () => {
    fb.dirs.add('/has/openspec');
    const form = { name: 'N', multiSource: false, color: '#22c55e', openspecInit: true };
    const a = await createWorkspaceFromForm({ ...form, path: '/has' });
    const b = await createWorkspaceFromForm({ ...form, path: '/new' });
    const c = await createWorkspaceFromForm({ ...form, path: '' });
    expect(c.openspecInitRequested).toBe(true);
    expect('path' in c).toBe(false);
    const sessions = useSessionStore.getState().sessions;
    expect(sessions).toHaveLength(1);
    expect(sessions[0]).toMatchObject({ workspaceId: b.id, sourcePath: '/new', initCommand: 'openspec init', title: 'Terminal 1' });
    expect(sessions[0].agentType).toBeUndefined();
    expect(useWorkspaceStore.getState().workspaces.find((w) => w.id === a.id)?.color).toBe('#22c55e');
  });

  it('switching "Multiple sources" either way closes all terminals; switching on drops the path', () => {
    const w = useWorkspaceStore.getState().createWorkspace({ name: 'W', path: '/w' });
    const s = useSessionStore.getState();
    s.addSession(w.id); s.addSession(w.id); s.addSession(w.id);
    const keep = s.addSession('other');
    applyWorkspaceEdit(w, { name: 'W', path: '/w', multiSource: true, color: w.color });
    expect(useSessionStore.getState().sessions).toEqual([keep]);
    const edited = useWorkspaceStore.getState().workspaces[0];
    expect(edited.multiSource).toBe(true);
    expect('path' in edited).toBe(false);

    useSessionStore.getState().addSession(w.id, '/src');
    applyWorkspaceEdit(edited, { name: 'W', path: '/back', multiSource: false, color: w.color });
    expect(useSessionStore.getState().sessions).toEqual([keep]);
    expect(useWorkspaceStore.getState().workspaces[0].path).toBe('/back');

    // Same mode: terminals stay.
    useSessionStore.getState().addSession(w.id);
    applyWorkspaceEdit(useWorkspaceStore.getState().workspaces[0], { name: 'Z', path: '/back', multiSource: false, color: '#fff' });
    expect(useSessionStore.getState().sessions).toHaveLength(2);
  });

  it('start-up check types "openspec init" into the first terminal or a new one, skipping failures', async () => {
    const wsStore = useWorkspaceStore.getState();
    const withTerm = wsStore.createWorkspace({ name: 'A', path: '/a', openspecInitRequested: true });
    const without = wsStore.createWorkspace({ name: 'B', path: '/b', openspecInitRequested: true });
    wsStore.createWorkspace({ name: 'C', path: '/c', openspecInitRequested: true });
    wsStore.createWorkspace({ name: 'D', openspecInitRequested: true });
    fb.dirs.add('/c/openspec');
    const first = useSessionStore.getState().addSession(withTerm.id, '/a');
    useSessionStore.getState().addSession(withTerm.id, '/a');
    useSessionStore.getState().addSession('x');
    await runOpenSpecStartupCheck();
    const sessions = useSessionStore.getState().sessions;
    expect(sessions.find((t) => t.id === first.id)?.initCommand).toBe('openspec init');
    const added = sessions.filter((t) => t.workspaceId === without.id);
    expect(added).toMatchObject([{ sourcePath: '/b', initCommand: 'openspec init' }]);
    expect(sessions).toHaveLength(4);

    // A failing check is logged and that workspace skipped.
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    fb.failing.set('dir_exists', 'boom');
    await runOpenSpecStartupCheck();
    expect(err).toHaveBeenCalled();
    expect(useSessionStore.getState().sessions).toHaveLength(4);
  });
});
