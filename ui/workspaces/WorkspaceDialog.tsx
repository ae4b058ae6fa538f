// The New Workspace and Edit Workspace dialogs.
import { useRef, useState } from 'react';
import { endTerminalsAsked } from '../agents/endAgents';
import { invoke } from '../bridge/ipc';
import { Modal } from '../components/Modal';
import { useLayoutStore } from '../layout/layoutStore';
import { WORKSPACE_PALETTE } from '../stores/palette';
import { sessionsOfWorkspace, useSessionStore } from '../stores/sessionStore';
import type { Workspace } from '../stores/workspaceStore';
import { useOpenSpecStatus } from './openspecStatus';
import { applyWorkspaceEdit, createWorkspaceFromForm, validateWorkspaceName, type WorkspaceForm } from './workspaceActions';

interface WorkspaceDialogProps {
  /** The workspace to edit; none for New Workspace. */
  workspace?: Workspace;
  onClose(): void;
}

const inputClass =
  'w-full rounded-md border border-input bg-background px-2.5 py-1.5 text-sm text-foreground outline-none placeholder:text-muted-foreground focus:border-ring';

export function WorkspaceDialog({ workspace, onClose }: WorkspaceDialogProps) {
  const editing = workspace !== undefined;
  const [form, setForm] = useState<WorkspaceForm>(() => ({
    name: workspace?.name ?? '',
    path: workspace?.path ?? '',
    multiSource: workspace?.multiSource ?? false,
    color: workspace?.color || WORKSPACE_PALETTE[0],
    openspecInit: false,
  }));
  const [nameError, setNameError] = useState<string | null>(null);
  const [attempted, setAttempted] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const [picking, setPicking] = useState(false);
  const openspecInstalled = useOpenSpecStatus((s) => s.installed);
  const update = (changes: Partial<WorkspaceForm>) => setForm((f) => ({ ...f, ...changes }));

  const pickFolder = async () => {
    setPicking(true);
    try {
      const folder = await invoke('pick_folder', { title: 'Select Project Folder' });
      if (folder) update({ path: folder });
    } catch (error) {
      console.error('Failed to pick directory:', error);
    } finally {
      setPicking(false);
    }
  };

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    const error = validateWorkspaceName(form.name);
    setAttempted(true);
    setNameError(error);
    if (error) {
      nameRef.current?.focus();
      return;
    }
    if (workspace) {
      // Switching "Multiple sources" ends the workspace's terminals: asked first when an
      // agent in one is working.
      const ids =
        form.multiSource !== workspace.multiSource
          ? sessionsOfWorkspace(useSessionStore.getState(), workspace.id).map((s) => s.id)
          : [];
      void endTerminalsAsked(ids, () => {
        applyWorkspaceEdit(workspace, form);
        onClose();
      });
      return;
    }
    void createWorkspaceFromForm(form);
    onClose();
  };

  return (
    <Modal title={editing ? 'Edit Workspace' : 'New Workspace'} onClose={onClose} widthClass="max-w-md">
      <form className="flex flex-col gap-4 p-4 text-sm" onSubmit={submit} noValidate>
        <label className="flex flex-col gap-1.5">
          <span className="font-medium">Workspace Name</span>
          <input
            ref={nameRef}
            className={inputClass}
            placeholder="My Project"
            autoFocus
            aria-invalid={nameError !== null}
            value={form.name}
            onChange={(e) => {
              update({ name: e.target.value });
              // After the first attempt the name is checked as it is typed: its error goes as
              // soon as the name is valid.
              if (attempted) setNameError(validateWorkspaceName(e.target.value));
            }}
          />
          {nameError && <span className="text-xs text-red-700 dark:text-red-400">{nameError}</span>}
        </label>

        {!form.multiSource && (
          <div className="flex flex-col gap-1.5">
            <label htmlFor="workspace-path" className="font-medium">
              Project Path
            </label>
            <div className="flex gap-2">
              <input
                id="workspace-path"
                className={inputClass}
                placeholder="/path/to/project"
                value={form.path}
                onChange={(e) => update({ path: e.target.value })}
              />
              <button
                type="button"
                className="shrink-0 rounded-md border border-border px-3 hover:bg-accent"
                disabled={picking}
                onClick={pickFolder}
              >
                {picking ? '...' : 'Choose'}
              </button>
            </div>
            <span className="text-xs text-muted-foreground">Select the folder containing your project</span>
          </div>
        )}

        <label className="flex items-start gap-2">
          <input
            type="checkbox"
            className="mt-0.5 h-4 w-4 shrink-0 accent-blue-500"
            checked={form.multiSource}
            onChange={(e) => update({ multiSource: e.target.checked })}
          />
          <span className="flex flex-col">
            <span>Multiple sources</span>
            <span className="text-xs text-muted-foreground">Each terminal can have its own path</span>
          </span>
        </label>

        <div className="flex flex-col gap-1.5">
          <span className="font-medium">Color</span>
          <div className="flex flex-wrap gap-2" role="radiogroup" aria-label="Color">
            {WORKSPACE_PALETTE.map((color) => (
              <button
                key={color}
                type="button"
                role="radio"
                aria-checked={form.color === color}
                aria-label={color}
                className={`h-6 w-6 rounded-full transition-transform ${
                  form.color === color ? 'scale-110 ring-2 ring-foreground ring-offset-2 ring-offset-card' : ''
                }`}
                style={{ backgroundColor: color }}
                onClick={() => update({ color })}
              />
            ))}
          </div>
        </div>

        {!editing && (
          <label className="flex items-start gap-2">
            <input
              type="checkbox"
              className="mt-0.5 h-4 w-4 shrink-0 accent-blue-500"
              disabled={!openspecInstalled}
              checked={form.openspecInit}
              onChange={(e) => update({ openspecInit: e.target.checked })}
            />
            <span className="flex flex-col">
              <span className={openspecInstalled ? '' : 'text-muted-foreground'}>
                Initialize OpenSpec
                {!openspecInstalled && (
                  <>
                    {' '}
                    <button
                      type="button"
                      className="text-blue-500 hover:underline"
                      onClick={() => useLayoutStore.getState().showPanel('openspec')}
                    >
                      (not installed - install)
                    </button>
                  </>
                )}
              </span>
              {openspecInstalled && <span className="text-xs text-muted-foreground">Run openspec init in project</span>}
            </span>
          </label>
        )}

        <div className="flex justify-end gap-2 pt-2">
          <button type="button" className="rounded-md border border-border px-3 py-1.5 hover:bg-accent" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="rounded-md bg-primary px-3 py-1.5 text-primary-foreground hover:opacity-90">
            {editing ? 'Update' : 'Create'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
