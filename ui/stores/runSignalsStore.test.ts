import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { createFakeBackend, useFakeBackend, type FakeBackend } from './fakeBackend.testutil';
import { useRunSignalsStore } from './runSignalsStore';

vi.mock('../bridge/ipc', async () => (await import('./fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  useRunSignalsStore.setState(useRunSignalsStore.getInitialState(), true);
});

const store = () => useRunSignalsStore.getState();

describe('run signals', () => {
  it('count never below zero, completions acknowledged once, navigation cleared by its own id', () => {
    store().endAgentRun();
    expect(store().activeAgentRunCount).toBe(0);
    store().beginAgentRun();
    store().beginAgentRun();
    store().endAgentRun();
    expect(store().activeAgentRunCount).toBe(1);

    store().acknowledgeRunCompletion();
    expect(store().acknowledgedRunCompletionId).toBeNull();
    store().notifyRunCompleted('t1', 0, 'Claude Code');
    const first = store().lastRunCompletion!;
    expect(first).toMatchObject({ sessionId: 't1', exitCode: 0, agentLabel: 'Claude Code' });
    store().acknowledgeRunCompletion();
    expect(store().acknowledgedRunCompletionId).toBe(first.id);
    store().notifyRunCompleted('t2', 1, 'Codex');
    expect(store().acknowledgedRunCompletionId).toBeNull();
    expect(store().lastRunCompletion!.id).not.toBe(first.id);

    store().requestFileNavigation({ workspaceId: 'w', sessionId: 't', rootPath: '/r', relativePath: 'a.ts' });
    const req = store().fileNavigationRequest!;
    store().clearFileNavigationRequest('other');
    expect(store().fileNavigationRequest).toBe(req);
    store().clearFileNavigationRequest(req.id);
    expect(store().fileNavigationRequest).toBeNull();
    // None of the run signals is saved.
    expect(fb.calls).toEqual([]);
  });
});
