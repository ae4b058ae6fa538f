import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import type { ProjectStatus } from '../bridge/types';
import { createFakeBackend, projectStatus, settle, useFakeBackend, type FakeBackend } from './fakeBackend.testutil';
import { terminalRecord, workspaceRecord } from './records.testutil';
import { branchLabel, knownBranch, refreshAfterRunCompletions, useRepositoryStore } from './repositoryStore';
import { useRunSignalsStore } from './runSignalsStore';
import { useSessionStore } from './sessionStore';
import { useWorkspaceStore } from './workspaceStore';

vi.mock('../bridge/ipc', async () => (await import('./fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;
let answers: { root: string; resolve(s: ProjectStatus): void; reject(e: unknown): void }[];
const store = () => useRepositoryStore.getState();
const asked = () => answers.map((a) => a.root);

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  answers = [];
  fb.on('project_status', ({ rootPath }) => new Promise((resolve, reject) => answers.push({ root: rootPath, resolve, reject })));
  useRepositoryStore.setState({ statuses: {} });
});

describe('repository statuses', () => {
  it('views that ask for a root in the same turn share one call', async () => {
    const done = Promise.all([store().refresh('/a'), store().refresh('/a'), store().refresh('/b')]);
    await settle();
    expect(asked()).toEqual(['/a', '/b']);
    answers[0].resolve(projectStatus('/a', { branch: 'feature/x' }));
    answers[1].resolve(projectStatus('/b', { branch: null }));
    await done;
    expect([branchLabel(store(), '/a'), branchLabel(store(), '/b'), branchLabel(store(), '/c')]).toEqual(['feature/x', 'HEAD', undefined]);
  });

  it('a refresh asked while a call is out asks once more after it, so the answer is not older', async () => {
    const first = store().refresh('/a');
    await settle();
    const second = store().refresh('/a');
    const third = store().refresh('/a');
    answers[0].resolve(projectStatus('/a', { branch: 'old' }));
    await settle();
    expect(asked()).toEqual(['/a', '/a']);
    answers[1].resolve(projectStatus('/a', { branch: 'new' }));
    await Promise.all([first, second, third]);
    expect(branchLabel(store(), '/a')).toBe('new');
  });

  it('a folder outside a repository has no branch label and no known branch', async () => {
    const done = store().refresh('/plain');
    await settle();
    answers[0].resolve(projectStatus('/plain', { isGitRepo: false, gitRoot: null, branch: null }));
    await done;
    expect([branchLabel(store(), '/plain'), knownBranch(store(), '/plain')]).toEqual([null, undefined]);
  });

  it('a failed call has no branch label and no known branch', async () => {
    const done = store().refresh('/broken');
    await settle();
    answers[0].reject('Not a directory (os error 20)');
    await done;
    expect(store().statuses['/broken']).toEqual({
      status: null,
      error: 'Not a directory (os error 20)',
      cause: 'Not a directory (os error 20)',
    });
    expect(branchLabel(store(), '/broken')).toBeNull();
    expect(knownBranch(store(), '/broken')).toBeUndefined();
  });

  it('refreshIfKnown asks only for roots some view has asked for', async () => {
    await store().refreshIfKnown('/never');
    const first = store().refresh('/a');
    await settle();
    answers[0].resolve(projectStatus('/a'));
    await first;
    const again = store().refreshIfKnown('/a');
    await settle();
    answers[1].resolve(projectStatus('/a', { branch: 'after-run' }));
    await again;
    expect(asked()).toEqual(['/a', '/a']);
    expect(knownBranch(store(), '/a')).toBe('after-run');
  });
});

describe('after an agent run', () => {
  it("the completed terminal's folder is asked again when a view knows it", async () => {
    useWorkspaceStore.setState({ workspaces: [workspaceRecord('w', { path: '/ws' })] });
    useSessionStore.setState({ sessions: [terminalRecord('t', 'w'), terminalRecord('u', 'w', { sourcePath: '/other' })] });
    const stop = refreshAfterRunCompletions();
    const first = store().refresh('/ws');
    await settle();
    answers[0].resolve(projectStatus('/ws'));
    await first;
    useRunSignalsStore.getState().notifyRunCompleted('u', 0, 'Codex');
    useRunSignalsStore.getState().notifyRunCompleted('t', 0, 'Codex');
    await settle();
    expect(asked()).toEqual(['/ws', '/ws']);
    stop();
    useRunSignalsStore.getState().notifyRunCompleted('t', 0, 'Codex');
    await settle();
    expect(asked()).toHaveLength(2);
  });
});
