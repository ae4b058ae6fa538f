import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { useLayoutStore } from '../layout/layoutStore';
import { createFakeBackend, projectStatus, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { resetPaletteCounter } from '../stores/palette';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { useOpenSpecStatus } from './openspecStatus';
import { WorkspaceDialog } from './WorkspaceDialog';
import { WorkspaceSection } from './WorkspaceSection';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  resetPaletteCounter();
  useWorkspaceStore.setState(useWorkspaceStore.getInitialState(), true);
  useSessionStore.setState(useSessionStore.getInitialState(), true);
  useOpenSpecStatus.setState({ installed: false });
  useRepositoryStore.setState({ statuses: {} });
});
afterEach(cleanup);

describe('New Workspace dialog', () => {
  it('checks the name, then creates the workspace with the chosen colour and folder', async () => {
    fb.on('pick_folder', () => '/home/u/proj');
    const onClose = vi.fn();
    render(<WorkspaceDialog onClose={onClose} />);
    expect(screen.getByRole('dialog', { name: 'New Workspace' })).toBeTruthy();
    expect(screen.getByPlaceholderText('My Project')).toBe(document.activeElement);

    fireEvent.click(screen.getByText('Create'));
    expect(screen.getByText('Name is required')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('My Project'), { target: { value: 'x'.repeat(101) } });
    fireEvent.click(screen.getByText('Create'));
    expect(screen.getByText('String must contain at most 100 character(s)')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.change(screen.getByPlaceholderText('My Project'), { target: { value: 'Proj' } });
    fireEvent.click(screen.getByText('Choose'));
    await waitFor(() => expect((screen.getByPlaceholderText('/path/to/project') as HTMLInputElement).value).toBe('/home/u/proj'));
    expect(fb.calls.find((c) => c.cmd === 'pick_folder')?.args).toEqual({ title: 'Select Project Folder' });
    fireEvent.click(screen.getByRole('radio', { name: '#8b5cf6' }));
    fireEvent.click(screen.getByText('Create'));
    expect(onClose).toHaveBeenCalled();
    expect(useWorkspaceStore.getState().workspaces).toMatchObject([
      { name: 'Proj', path: '/home/u/proj', color: '#8b5cf6', multiSource: false, openspecInitRequested: false },
    ]);
  });

  it.each([
    ['New Workspace', undefined],
    ['Edit Workspace', { id: 'w', name: 'Old', color: '#3b82f6', multiSource: false, openspecInitRequested: false, createdAt: '', updatedAt: '' }],
  ])('%s: after a first attempt the name is checked as typed: its error goes as soon as it is valid', (title, workspace) => {
    render(<WorkspaceDialog workspace={workspace} onClose={() => {}} />);
    const name = screen.getByPlaceholderText('My Project');
    const error = () => screen.queryByText(/Name is required|at most 100/)?.textContent ?? null;
    fireEvent.change(name, { target: { value: '' } });
    expect(error()).toBeNull();
    fireEvent.click(screen.getByText(workspace ? 'Update' : 'Create'));
    expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
    expect(error()).toBe('Name is required');
    expect(name.getAttribute('aria-invalid')).toBe('true');

    fireEvent.change(name, { target: { value: 'P' } });
    expect(error()).toBeNull();
    expect(name.getAttribute('aria-invalid')).toBe('false');
    fireEvent.change(name, { target: { value: 'x'.repeat(101) } });
    expect(error()).toBe('String must contain at most 100 character(s)');
    fireEvent.change(name, { target: { value: 'Project' } });
    expect(error()).toBeNull();
  });

  it('a failed folder picker is logged and the path keeps its text', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    fb.failing.set('pick_folder', 'no display');
    render(<WorkspaceDialog onClose={() => {}} />);
    fireEvent.change(screen.getByPlaceholderText('/path/to/project'), { target: { value: '/typed' } });
    fireEvent.click(screen.getByText('Choose'));
    await waitFor(() => expect(err).toHaveBeenCalledWith('Failed to pick directory:', 'no display'));
    expect((screen.getByPlaceholderText('/path/to/project') as HTMLInputElement).value).toBe('/typed');
    err.mockRestore();
  });

  it('"Multiple sources" hides the path block; OpenSpec is offered only when installed', () => {
    render(<WorkspaceDialog onClose={() => {}} />);
    const openspec = screen.getByText('Initialize OpenSpec').closest('label')!.querySelector('input')!;
    expect(openspec.disabled).toBe(true);
    fireEvent.click(screen.getByText('(not installed - install)'));
    expect(useLayoutStore.getState().openPanel).toBe('openspec');
    act(() => useOpenSpecStatus.setState({ installed: true }));
    expect(openspec.disabled).toBe(false);
    expect(screen.getByText('Run openspec init in project')).toBeTruthy();
    fireEvent.click(screen.getByText('Multiple sources'));
    expect(screen.queryByPlaceholderText('/path/to/project')).toBeNull();
    expect(screen.getByText('Each terminal can have its own path')).toBeTruthy();
  });

  it('Edit Workspace is filled from the workspace and has no OpenSpec option', () => {
    const w = useWorkspaceStore.getState().createWorkspace({ name: 'W', path: '/w', color: '#ec4899' });
    render(<WorkspaceDialog workspace={w} onClose={() => {}} />);
    expect(screen.getByRole('dialog', { name: 'Edit Workspace' })).toBeTruthy();
    expect((screen.getByPlaceholderText('My Project') as HTMLInputElement).value).toBe('W');
    expect(screen.getByRole('radio', { name: '#ec4899' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.queryByText('Initialize OpenSpec')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('/path/to/project'), { target: { value: '' } });
    fireEvent.click(screen.getByText('Update'));
    expect(useWorkspaceStore.getState().workspaces[0]).not.toHaveProperty('path');
  });
});

describe('workspaces section', () => {
  it('offers "Create one" when there are no workspaces', () => {
    render(<WorkspaceSection painted />);
    expect(screen.getByText('No workspaces')).toBeTruthy();
    fireEvent.click(screen.getByText('Create one'));
    expect(screen.getByRole('dialog', { name: 'New Workspace' })).toBeTruthy();
  });

  it('shows a placeholder until painted', () => {
    render(<WorkspaceSection painted={false} />);
    expect(screen.getByTestId('workspaces-placeholder')).toBeTruthy();
  });

  it('shows branch labels, switches on click and deletes a workspace with its terminals', async () => {
    fb.on('project_status', ({ rootPath }) => {
      if (rootPath === '/broken') throw 'not a folder';
      return rootPath === '/a' ? projectStatus(rootPath, { branch: 'feature/x' }) : projectStatus(rootPath, { isGitRepo: false, gitRoot: null, branch: null });
    });
    const s = useWorkspaceStore.getState();
    const a = s.createWorkspace({ name: 'A', path: '/a' });
    s.createWorkspace({ name: 'B', path: '/b' });
    s.createWorkspace({ name: 'C', path: '/broken' });
    s.createWorkspace({ name: 'M', multiSource: true });
    useSessionStore.getState().addSession(a.id, '/a');
    render(<WorkspaceSection painted />);
    // B is no repository and C cannot be read: their rows name no branch.
    const labels = () => ['A', 'B', 'C', 'M'].map((n) => within(screen.getByText(n).closest('li')!).queryByTestId('branch-label')?.textContent ?? null);
    await waitFor(() => expect(labels()).toEqual(['feature/x', null, null, 'multi']));

    fireEvent.click(screen.getByText('A'));
    expect(useWorkspaceStore.getState().activeWorkspaceId).toBe(a.id);

    const row = screen.getByText('A').closest('li')!;
    fireEvent.click(within(row).getByTitle('Workspace menu'));
    // The menu opens at the end of the document, above every row.
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    expect(useWorkspaceStore.getState().workspaces.map((w) => w.name)).toEqual(['B', 'C', 'M']);
    expect(useSessionStore.getState().sessions).toEqual([]);
  });
});
