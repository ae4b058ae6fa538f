// The "Resolve Merge Conflicts" dialog against the fake backend: listing, taking a side,
// the editor's save and cancel, completing and aborting the operation, and the fixed
// failure texts in the red bar. The code editor itself is replaced by a stub that shows
// the props it was given.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { invoke } from '../../bridge/ipc';
import type { CommandName } from '../../bridge/commands';
import type { ConflictStages } from '../../bridge/types';
import { useConfirmStore } from '../../components/confirmStore';
import { createFakeBackend, projectStatus, settle, useFakeBackend, type FakeBackend } from '../../stores/fakeBackend.testutil';
import { ConflictDialog, TEXTS } from './ConflictDialog';
import { ConflictDialogHost } from './ConflictDialogHost';
import { openConflictDialog, useConflictDialogStore } from './conflictDialogStore';
import type { ConflictEditorProps } from './ConflictEditor';

vi.mock('../../bridge/ipc', async () => (await import('../../stores/fakeBackend.testutil')).ipcMock());

let editorProps: ConflictEditorProps | null = null;
vi.mock('./ConflictEditor', () => ({
  default: (props: ConflictEditorProps) => {
    editorProps = props;
    return (
      <div data-testid="stub-editor">
        {props.filePath} {props.language} {String(props.deletedBy)}
        <button type="button" onClick={() => void props.onSave('resolved text\n')}>
          stub save
        </button>
        <button type="button" onClick={props.onCancel}>
          stub cancel
        </button>
      </div>
    );
  },
}));

const ROOT = '/repo';
let fb: FakeBackend;
let conflicted: string[];
let operation: string | null;
let onClose: Mock<() => void>;
let onComplete: Mock<() => void>;

const stages = (changes: Partial<ConflictStages> = {}): ConflictStages => ({
  base: 'base\n',
  ours: 'ours\n',
  theirs: 'theirs\n',
  merged: '<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> feature\n',
  ...changes,
});

beforeEach(() => {
  editorProps = null;
  conflicted = ['src/app.ts', 'README.md'];
  operation = 'merge';
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  fb.on('git_lens_conflicted_files', () => [...conflicted]);
  fb.on('git_lens_operation', () => operation);
  fb.on('project_status', ({ rootPath }) => projectStatus(rootPath));
  fb.on('git_lens_accept_version', ({ filePath }) => {
    conflicted = conflicted.filter((f) => f !== filePath);
    return null;
  });
  fb.on('git_lens_resolve_conflict', ({ filePath }) => {
    conflicted = conflicted.filter((f) => f !== filePath);
    return null;
  });
  fb.on('git_lens_file_stages', () => stages());
  fb.on('git_lens_commit_merge', () => {
    operation = null;
    return { success: true, stdout: '[main 1234567] Merge branch feature', stderr: '' };
  });
  fb.on('git_lens_abort_operation', () => {
    operation = null;
    return { success: true, stdout: '', stderr: '' };
  });
  onClose = vi.fn<() => void>();
  onComplete = vi.fn<() => void>();
});
afterEach(() => {
  cleanup();
  useConflictDialogStore.getState().closeConflictDialog();
  useConfirmStore.setState({ request: null });
});

async function openDialog() {
  render(<ConflictDialog rootPath={ROOT} open onClose={onClose} onComplete={onComplete} />);
  await act(settle);
}

const called = (cmd: CommandName) => fb.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const bar = () => screen.queryByRole('alert')?.textContent ?? null;
const row = (file: string) => document.querySelector<HTMLElement>(`[data-conflict-file="${file}"]`);
const click = async (el: HTMLElement) => {
  fireEvent.click(el);
  await act(settle);
};
const button = (name: string, within: HTMLElement | Document = document) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent === name)!;

describe('the conflict dialog', () => {
  it('scans, then lists the conflicted files with their buttons', async () => {
    render(<ConflictDialog rootPath={ROOT} open onClose={onClose} onComplete={onComplete} />);
    expect(screen.getByText('Scanning repository state...')).toBeTruthy();
    await act(settle);
    expect(screen.getByRole('dialog', { name: 'Resolve Merge Conflicts' })).toBeTruthy();
    expect(screen.getByText('Resolve all conflicted files before completing the merge.')).toBeTruthy();
    expect(screen.getByText('Conflicted Files (2)')).toBeTruthy();
    expect(row('src/app.ts')!.textContent).toContain('app.ts');
    expect(row('src/app.ts')!.textContent).toContain('src/app.ts');
    expect(button('Ours', row('src/app.ts')!).title).toBe('Accept Local (Ours)');
    expect(button('Theirs', row('src/app.ts')!).title).toBe('Accept Incoming (Theirs)');
    expect(button('Complete Merge').disabled).toBe(true);
    expect(screen.getByTestId('conflict-operation').textContent).toContain('Merge in progress');
  });

  it('is nothing while closed', () => {
    render(<ConflictDialog rootPath={ROOT} open={false} onClose={onClose} onComplete={onComplete} />);
    expect(document.body.textContent).toBe('');
    expect(fb.calls).toEqual([]);
  });

  it.each([
    ['Ours', 2],
    ['Theirs', 3],
  ] as const)('"%s" takes stage %i, lists the file as resolved and refreshes the repository status', async (name, stage) => {
    await openDialog();
    await click(button(name, row('README.md')!));
    expect(called('git_lens_accept_version')).toEqual([{ rootPath: ROOT, filePath: 'README.md', stage }]);
    expect(screen.getByText('Conflicted Files (1)')).toBeTruthy();
    expect(document.querySelector('[data-resolved-file="README.md"]')!.textContent).toContain('Resolved');
    expect(called('project_status')).toEqual([{ rootPath: ROOT }]);
  });

  it('with every file settled: "All Conflicts Resolved", every first-load file struck through, Complete Merge enabled', async () => {
    await openDialog();
    await click(button('Theirs', row('README.md')!));
    await click(button('Ours', row('src/app.ts')!));
    expect(screen.getByText('All Conflicts Resolved')).toBeTruthy();
    expect(
      screen.getByText('Every file has been successfully resolved and staged. You can now commit and finish the merge.'),
    ).toBeTruthy();
    expect([...document.querySelectorAll('[data-resolved-file]')].map((e) => e.getAttribute('data-resolved-file'))).toEqual([
      'src/app.ts',
      'README.md',
    ]);
    expect(button('Complete Merge').disabled).toBe(false);
  });

  it.each<[string, CommandName, (() => Promise<void>) | null, string]>([
    ['listing', 'git_lens_conflicted_files', null, TEXTS.listFailed],
    ['taking a side', 'git_lens_accept_version', async () => click(button('Ours', row('README.md')!)), TEXTS.acceptFailed],
    ['loading the stages', 'git_lens_file_stages', async () => click(button('Resolve', row('README.md')!)), TEXTS.stagesFailed],
  ])('a failure of %s shows its fixed text, not the backend text', async (_name, cmd, action, text) => {
    fb.failing.set(cmd, 'fatal: something Git said');
    await openDialog();
    await action?.();
    expect(bar()).toBe(text);
    expect(screen.queryByTestId('stub-editor')).toBeNull();
  });

  it('"Resolve" opens the editor on the file; saving writes the result, closes it and lists the file as resolved', async () => {
    await openDialog();
    await click(button('Resolve', row('src/app.ts')!));
    expect(called('git_lens_file_stages')).toEqual([{ rootPath: ROOT, filePath: 'src/app.ts' }]);
    await waitFor(() => expect(screen.getByTestId('stub-editor')).toBeTruthy());
    expect(editorProps).toMatchObject({ filePath: 'src/app.ts', language: 'typescript', ours: 'ours\n', theirs: 'theirs\n', deletedBy: null });
    expect(screen.queryByRole('dialog', { name: 'Resolve Merge Conflicts' })).toBeNull();
    await click(screen.getByText('stub save'));
    expect(called('git_lens_resolve_conflict')).toEqual([{ rootPath: ROOT, filePath: 'src/app.ts', content: 'resolved text\n' }]);
    expect(screen.queryByTestId('stub-editor')).toBeNull();
    expect(document.querySelector('[data-resolved-file="src/app.ts"]')).not.toBeNull();
  });

  it('a failed save leaves the editor open; its text shows in the red bar once the editor is cancelled', async () => {
    fb.failing.set('git_lens_resolve_conflict', 'Failed to write resolved file: Permission denied');
    await openDialog();
    await click(button('Resolve', row('src/app.ts')!));
    await waitFor(() => expect(screen.getByTestId('stub-editor')).toBeTruthy());
    await click(screen.getByText('stub save'));
    expect(screen.getByTestId('stub-editor')).toBeTruthy();
    await click(screen.getByText('stub cancel'));
    expect(bar()).toBe(TEXTS.saveFailed);
    expect(screen.getByText('Conflicted Files (2)')).toBeTruthy();
  });

  it.each<[string, Partial<ConflictStages>, string | null, number | null]>([
    ['deleted on our side', { ours: null }, 'ours', 2],
    ['deleted on their side', { theirs: null }, 'theirs', 3],
    ['added on their side only (no base)', { base: null, ours: null }, null, null],
  ])('a file %s: the editor offers the deletion, which takes that stage', async (_name, change, deletedBy, stage) => {
    fb.on('git_lens_file_stages', () => stages(change));
    await openDialog();
    await click(button('Resolve', row('src/app.ts')!));
    await waitFor(() => expect(screen.getByTestId('stub-editor')).toBeTruthy());
    expect(editorProps!.deletedBy).toBe(deletedBy);
    if (stage === null) return;
    await act(async () => {
      editorProps!.onAcceptDeletion();
      await settle();
    });
    expect(called('git_lens_accept_version')).toEqual([{ rootPath: ROOT, filePath: 'src/app.ts', stage }]);
    expect(screen.queryByTestId('stub-editor')).toBeNull();
    expect(screen.getByText('Conflicted Files (1)')).toBeTruthy();
  });

  it('"Complete Merge" commits, tells the caller and closes', async () => {
    conflicted = [];
    await openDialog();
    await click(button('Complete Merge'));
    expect(called('git_lens_commit_merge')).toEqual([{ rootPath: ROOT }]);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<[string, () => void, string]>([
    ['a failed result shows Git\'s standard error', () => fb.on('git_lens_commit_merge', () => ({ success: false, stdout: '', stderr: 'error: nothing to commit' })), 'error: nothing to commit'],
    ['a failed result with an empty standard error', () => fb.on('git_lens_commit_merge', () => ({ success: false, stdout: 'nothing added', stderr: '' })), TEXTS.commitResultFailed],
    ['a rejected call', () => fb.failing.set('git_lens_commit_merge', 'Project is not a git repository'), TEXTS.commitFailed],
  ])('"Complete Merge": %s and stays open', async (_name, arrange, text) => {
    conflicted = [];
    arrange();
    await openDialog();
    await click(button('Complete Merge'));
    expect(bar()).toBe(text);
    expect(onClose).not.toHaveBeenCalled();
    expect(onComplete).not.toHaveBeenCalled();
  });

  it('a rebase that stops again at its next commit stays open with the new conflicts', async () => {
    conflicted = [];
    operation = 'rebase';
    fb.on('git_lens_commit_merge', () => {
      conflicted = ['next.txt'];
      return { success: true, stdout: '', stderr: '' };
    });
    await openDialog();
    expect(screen.getByTestId('conflict-operation').textContent).toContain('Rebase in progress');
    await click(button('Complete Merge'));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByText('Conflicted Files (1)')).toBeTruthy();
    expect(document.querySelectorAll('[data-resolved-file]').length).toBe(0);
  });

  it('"Abort" asks first; yes aborts the operation, tells the caller and closes', async () => {
    operation = 'cherry-pick';
    await openDialog();
    await click(button('Abort'));
    expect(useConfirmStore.getState().request?.title).toBe('Abort the cherry-pick?');
    expect(called('git_lens_abort_operation')).toEqual([]);
    await act(async () => {
      useConfirmStore.getState().answer(true);
      await settle();
    });
    expect(called('git_lens_abort_operation')).toEqual([{ rootPath: ROOT }]);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('"Abort" declined does nothing; a failed abort shows Git\'s text', async () => {
    await openDialog();
    await click(button('Abort'));
    await act(async () => {
      useConfirmStore.getState().answer(false);
      await settle();
    });
    expect(called('git_lens_abort_operation')).toEqual([]);
    fb.on('git_lens_abort_operation', () => ({ success: false, stdout: '', stderr: 'fatal: There is no merge to abort' }));
    await click(button('Abort'));
    await act(async () => {
      useConfirmStore.getState().answer(true);
      await settle();
    });
    expect(bar()).toBe('fatal: There is no merge to abort');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('without an operation in progress (or a backend that cannot tell) there is no "Abort"', async () => {
    fb.failing.set('git_lens_operation', 'Unknown command: git_lens_operation');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await openDialog();
    expect(screen.queryByTestId('conflict-operation')).toBeNull();
    expect(screen.getByText('Conflicted Files (2)')).toBeTruthy();
  });

  it.each([
    ['the close button', () => screen.getByRole('button', { name: 'Close merge conflict dialog' })],
    ['"Close"', () => button('Close')],
    ['the backdrop', () => screen.getByTestId('conflict-backdrop')],
  ])('%s closes without doing anything else', async (_name, target) => {
    await openDialog();
    const before = fb.calls.length;
    await click(target());
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(fb.calls.length).toBe(before);
  });

  it('reads the files again for another repository', async () => {
    const { rerender } = render(<ConflictDialog rootPath={ROOT} open onClose={onClose} onComplete={onComplete} />);
    await act(settle);
    conflicted = ['other.txt'];
    rerender(<ConflictDialog rootPath="/other" open onClose={onClose} onComplete={onComplete} />);
    await act(settle);
    expect(called('git_lens_conflicted_files').map((a) => a.rootPath)).toEqual([ROOT, '/other']);
    expect(screen.getByText('Conflicted Files (1)')).toBeTruthy();
    expect(document.querySelectorAll('[data-resolved-file]').length).toBe(0);
  });

  it('openConflictDialog opens the one dialog of the window; completing it calls back and closes it', async () => {
    conflicted = [];
    render(<ConflictDialogHost />);
    expect(screen.queryByRole('dialog')).toBeNull();
    const completed = vi.fn();
    act(() => openConflictDialog(ROOT, completed));
    await act(settle);
    expect(screen.getByText('All Conflicts Resolved')).toBeTruthy();
    await click(button('Complete Merge'));
    expect(completed).toHaveBeenCalledTimes(1);
    expect(useConflictDialogStore.getState().rootPath).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
