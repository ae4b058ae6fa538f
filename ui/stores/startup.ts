// Start-up of the main window: the five stores load in parallel, then the workspace
// model's start-up check runs. Until both have ended the window shows only a spinner.
import { runOpenSpecStartupCheck } from '../workspaces/workspaceActions';
import { useActivityStore } from './activityStore';
import { useHistoryStore } from './historyStore';
import { useSessionStore } from './sessionStore';
import { useSettingsStore } from './settingsStore';
import { useWorkspaceStore } from './workspaceStore';

let started: Promise<void> | null = null;

export async function loadAllStores(): Promise<void> {
  await Promise.all([
    useWorkspaceStore.getState().hydrate(),
    useSessionStore.getState().hydrate(),
    useHistoryStore.getState().hydrate(),
    useSettingsStore.getState().hydrate(),
    useActivityStore.getState().hydrate(),
  ]);
}

/** Runs start-up once per page; later calls get the same promise. */
export function startMainWindow(): Promise<void> {
  started ??= loadAllStores()
    .then(runOpenSpecStartupCheck)
    .catch((error) => console.error('Start-up failed:', error));
  return started;
}
