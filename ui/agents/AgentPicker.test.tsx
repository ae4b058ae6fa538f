import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import type { AgentDetection, OperationResult } from '../bridge/types';
import { useLayoutStore } from '../layout/layoutStore';
import { createFakeBackend, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { AgentPicker } from './AgentPicker';
import { openAgentPicker } from './pickerStore';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

interface Pending<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}

let storage: FakeBackend;
// Unanswered calls, by agent id; the test answers them when it wants to.
let detects: Map<string, Pending<AgentDetection>[]>;
let installs: Map<string, Pending<OperationResult>>;

function deferred<T>(list: (p: Pending<T>) => void): Promise<T> {
  return new Promise<T>((resolve, reject) => list({ resolve, reject }));
}

beforeEach(() => {
  storage = createFakeBackend();
  detects = new Map();
  installs = new Map();
  storage.on('agent_detect', ({ agentType }) =>
    deferred<AgentDetection>((p) => detects.set(agentType, [...(detects.get(agentType) ?? []), p])),
  );
  storage.on('agent_install', ({ agentType }) => deferred<OperationResult>((p) => installs.set(agentType, p)));
  useFakeBackend(invoke, storage);
  useWorkspaceStore.setState(useWorkspaceStore.getInitialState(), true);
  useSessionStore.setState(useSessionStore.getInitialState(), true);
  useLayoutStore.setState({ openPanel: null });
});
afterEach(cleanup);

const installed = (id: string, version: string | null = null): AgentDetection => ({
  agentType: id,
  installed: true,
  version,
  command: id,
  probeOutput: null,
});
const missing = (id: string): AgentDetection => ({
  agentType: id,
  installed: false,
  version: null,
  command: id,
  probeOutput: null,
});

/** Answers the oldest unanswered detection of `id`. */
async function answer(id: string, detection: AgentDetection | Error) {
  const queue = detects.get(id) ?? [];
  const p = queue.shift();
  if (!p) throw new Error(`no pending detection of ${id}`);
  await act(async () => (detection instanceof Error ? p.reject(detection.message) : p.resolve(detection)));
}

const card = (id: string) => within(screen.getByTestId(`agent-card-${id}`));

async function openReady({ mount = true } = {}) {
  if (mount) render(<AgentPicker />);
  act(() => openAgentPicker());
  await screen.findByText('OpenCode is selected first by default. Missing agents can be installed globally.');
  await waitFor(() => expect(screen.queryByText('Loading agents...')).toBeNull());
}

describe('agent picker', () => {
  it('shows the spinner until ready, then detects the seven agents (never the shell)', async () => {
    render(<AgentPicker />);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => openAgentPicker());
    expect(screen.getByRole('dialog', { name: 'Choose AI Terminal' })).toBeTruthy();
    expect(screen.getByText('Loading agents...')).toBeTruthy();
    expect(detects.size).toBe(0);
    await waitFor(() => expect(screen.queryByText('Loading agents...')).toBeNull());
    expect([...detects.keys()]).toEqual(['opencode', 'claude', 'codex', 'gemini', 'cursor-agent', 'agy', 'amp']);

    const titles = screen.getAllByTestId(/^agent-card-/).map((c) => c.getAttribute('data-testid'));
    expect(titles[0]).toBe('agent-card-opencode');
    expect(card('opencode').getByText('Default')).toBeTruthy();
    expect(card('claude').queryByText('Default')).toBeNull();
    // No answer yet: a loading chip and a disabled "Loading..." button.
    expect(card('claude').getByText('Loading')).toBeTruthy();
    expect((card('claude').getByText('Loading...') as HTMLButtonElement).disabled).toBe(true);
    // The plain shell needs no detection.
    expect(card('shell').getByText('Installed')).toBeTruthy();
    expect(card('shell').getByText('Command: shell')).toBeTruthy();
    expect(card('shell').getByText('Start')).toBeTruthy();
    expect(card('shell').queryByText('Resume latest')).toBeNull();
  });

  it('turns each card to its state as its answer arrives, in any order', async () => {
    await openReady();
    await answer('amp', installed('amp', '0.9.1'));
    await answer('claude', installed('claude', '2.0.14'));
    await answer('codex', missing('codex'));
    await answer('gemini', new Error('Unknown agent type: gemini'));
    await answer('opencode', installed('opencode'));

    expect(card('claude').getByText('Installed')).toBeTruthy();
    expect(card('claude').getByText('Command: claude · v2.0.14')).toBeTruthy();
    expect(card('claude').getByText('Start')).toBeTruthy();
    expect(card('claude').getByText('Resume latest')).toBeTruthy();
    // Amp has no "resume latest" line.
    expect(card('amp').getByText('Start')).toBeTruthy();
    expect(card('amp').queryByText('Resume latest')).toBeNull();
    // Installed without a version: no version suffix.
    expect(card('opencode').getByText('Command: opencode')).toBeTruthy();
    // Missing without an installer.
    expect(card('codex').getByText('Missing')).toBeTruthy();
    expect(card('codex').getByText('Install command not configured yet.')).toBeTruthy();
    expect(card('codex').queryByText('Install')).toBeNull();
    // A failed call counts as missing; the card offers the install line it would run.
    expect(card('gemini').getByText('Missing')).toBeTruthy();
    expect(card('gemini').getByText('Install command: npm install -g @google/gemini-cli')).toBeTruthy();
    expect(card('gemini').getByText('Install')).toBeTruthy();
    // Not answered yet.
    expect(card('agy').getByText('Loading')).toBeTruthy();
  });

  it('"Start" and "Resume latest" create the terminal and close the picker', async () => {
    useWorkspaceStore.getState().addWorkspace({ name: 'W', path: '/srv/w' });
    await openReady();
    await answer('codex', installed('codex', '0.46.0'));
    fireEvent.click(card('codex').getByText('Resume latest'));
    expect(useLayoutStore.getState().openPanel).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useSessionStore.getState().sessions).toMatchObject([
      { title: 'Codex', initCommand: 'codex resume --last', agentType: 'codex', agentStatus: 'running' },
    ]);

    await openReady({ mount: false });
    fireEvent.click(card('shell').getByText('Start'));
    expect(useSessionStore.getState().sessions[1]).toMatchObject({ title: 'Terminal 2', agentStatus: 'idle' });
  });

  it.each([
    ['its stderr', { success: false, stdout: 'partial', stderr: 'npm ERR! 404' }, 'npm ERR! 404'],
    ['else its stdout', { success: false, stdout: 'some output', stderr: '' }, 'some output'],
    ['else a fixed text', { success: false, stdout: '', stderr: '' }, 'Failed to install Gemini CLI'],
  ])('a failed install shows %s', async (_name, result, shown) => {
    await openReady();
    await answer('gemini', missing('gemini'));
    fireEvent.click(card('gemini').getByText('Install'));
    expect((card('gemini').getByText('Installing...') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => installs.get('gemini')!.resolve(result));
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(card('gemini').queryByText('Installing...')).toBeNull();
    // The agent is detected again; still missing here, so Install comes back.
    await answer('gemini', missing('gemini'));
    expect(card('gemini').getByText('Install')).toBeTruthy();
  });

  it('a successful install turns the card to Installed; the next install clears the error line', async () => {
    await openReady();
    await answer('claude', missing('claude'));
    await answer('amp', missing('amp'));
    fireEvent.click(card('amp').getByText('Install'));
    // Only the installing agent's button is disabled.
    expect((card('amp').getByText('Installing...') as HTMLButtonElement).disabled).toBe(true);
    expect((card('claude').getByText('Install') as HTMLButtonElement).disabled).toBe(false);
    await act(async () => installs.get('amp')!.reject('Failed to execute child process “sh”'));
    expect(screen.getByRole('alert').textContent).toBe('Failed to execute child process “sh”');

    fireEvent.click(card('claude').getByText('Install'));
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => installs.get('claude')!.resolve({ success: true, stdout: 'added 1 package', stderr: '' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(detects.get('claude')).toHaveLength(1);
    await answer('claude', installed('claude', '2.0.14'));
    expect(card('claude').getByText('Installed')).toBeTruthy();
    expect(card('claude').getByText('Command: claude · v2.0.14')).toBeTruthy();
  });

  it('closes on "Close" and on the backdrop; answers after closing are dropped', async () => {
    await openReady();
    fireEvent.click(screen.getByText('Close'));
    expect(screen.queryByRole('dialog')).toBeNull();
    const stale = detects;
    detects = new Map();

    await openReady({ mount: false });
    // The first opening's answers arrive late and must not fill the new dialog's cards.
    for (const [id, queue] of stale) await act(async () => queue[0].resolve(installed(id, '9.9.9')));
    expect(card('claude').getByText('Loading')).toBeTruthy();
    await answer('claude', missing('claude'));
    expect(card('claude').getByText('Missing')).toBeTruthy();

    fireEvent.click(screen.getByTestId('agent-picker-backdrop'));
    expect(useLayoutStore.getState().openPanel).toBeNull();
  });

  it('an install that ends after closing neither shows its result nor detects again', async () => {
    await openReady();
    await answer('amp', missing('amp'));
    fireEvent.click(card('amp').getByText('Install'));
    fireEvent.click(screen.getByText('Close'));
    await act(async () => installs.get('amp')!.resolve({ success: false, stdout: '', stderr: 'boom' }));
    expect(detects.get('amp')).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
