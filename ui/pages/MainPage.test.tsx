import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { createFakeBackend, projectStatus, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { composeMainWindow } from './mainWindow';
import { MainPage } from './MainPage';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

// One backend for the whole file: start-up runs once per page.
const fb: FakeBackend = createFakeBackend();
const mainWindow = composeMainWindow();

fb.files.set('workspaces', JSON.stringify({
  workspaces: [
    { id: 'w1', name: 'Alpha', path: '/alpha' },
    { id: 'w2', name: 'Beta', path: '/beta' },
    { id: 'w3', name: 'Multi', multiSource: true },
  ],
  activeWorkspaceId: 'w1',
}));
fb.files.set('terminals', JSON.stringify({ sessions: [{ id: 't1', workspaceId: 'w2', title: 'Terminal 1', createdAt: 'c' }], activeSessionId: 't1' }));
fb.files.set('settings', '{"themePreset":"ayu-mirage"}');

fb.on('project_file_tree', ({ rootPath }) => {
  if (rootPath === '/beta') throw 'No such file or directory (os error 2)';
  return [
    { path: 'src', isDir: true, size: null },
    { path: 'src/main.ts', isDir: false, size: 10 },
    { path: 'README.md', isDir: false, size: 5 },
  ];
});
fb.on('project_status', ({ rootPath }) => projectStatus(rootPath, { branch: 'develop' }));
fb.on('get_app_resources', () => ({ cpu_usage: 12.4, memory_mb: 301.6, memory_percent: 60 }));
fb.on('openspec_version', () => null);

beforeEach(() => useFakeBackend(invoke, fb));
afterEach(cleanup);

describe('main window', () => {
  it('shows the spinner first, then the layout with the stored theme applied', async () => {
    render(<MainPage mainWindow={mainWindow} />);
    expect(screen.getByText('Loading...')).toBeTruthy();
    await screen.findByTitle('Settings');
    expect(document.title).toBe('Kelvra Workspace');
    expect(document.documentElement.getAttribute('data-theme')).toBe('ayu-mirage');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    for (const title of ['Hide workspace sidebar', 'OpenSpec', 'Prompt library', 'Skill management', 'Git Lens', 'Show review panel', 'AI Activity']) {
      expect(screen.getByTitle(title)).toBeTruthy();
    }
    expect(screen.getByLabelText('Help').getAttribute('title')).toBeNull();
    expect(screen.getByText('OS')).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('resource-monitor').textContent).toBe('CPU 12%RAM 302MB'));
  });

  it('shows the active project source tree and expands folders', async () => {
    const callsBefore = fb.calls.length;
    render(<MainPage mainWindow={mainWindow} />);
    await screen.findByText('README.md');
    expect(screen.getByText('alpha')).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('source-branch').textContent).toBe('develop'));
    // The Source section and the workspace rows share one status call per folder.
    await waitFor(() => expect(screen.getAllByTestId('branch-label').map((l) => l.textContent)).toEqual(['develop', 'develop', 'multi']));
    const statusCalls = fb.calls.slice(callsBefore).filter((c) => c.cmd === 'project_status').map((c) => c.args.rootPath);
    expect(statusCalls.sort()).toEqual(['/alpha', '/beta']);
    expect(screen.queryByText('main.ts')).toBeNull();
    fireEvent.click(screen.getByText('src'));
    expect(screen.getByText('main.ts')).toBeTruthy();
  });

  it('shows the empty terminal area and the source error of another workspace', async () => {
    render(<MainPage mainWindow={mainWindow} />);
    await screen.findByText('README.md');
    expect(screen.getByText('Choose AI Agent')).toBeTruthy();
    fireEvent.click(screen.getByText('Beta'));
    await screen.findByText('No such file or directory (os error 2)');
    fireEvent.click(screen.getByText('Multi'));
    expect(await screen.findByText('Focus a terminal with a source path.')).toBeTruthy();
    expect(screen.getByText('No source path')).toBeTruthy();
  });

  it('hides and shows the sidebar and opens Settings', async () => {
    render(<MainPage mainWindow={mainWindow} />);
    // Toggled once the workspaces have loaded, so no late render brings the sidebar back.
    await screen.findByText('Beta');
    fireEvent.click(screen.getByTitle('Hide workspace sidebar'));
    await waitFor(() => expect(screen.queryByText('Workspaces')).toBeNull());
    fireEvent.click(screen.getByTitle('Show workspace sidebar'));
    expect(await screen.findByText('Workspaces')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Settings'));
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeTruthy();
    const settings = screen.getByRole('dialog', { name: 'Settings' });
    act(() => fireEvent.click(settings.querySelector('[aria-label="Close"]')!));
    expect(screen.queryByRole('dialog', { name: 'Settings' })).toBeNull();
  });
});
