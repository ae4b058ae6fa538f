// "Change source path": the folder picker, then the terminal restarts in the chosen folder.
import { invoke } from '../bridge/ipc';
import type { TerminalRegistry } from './registry';

/** The folder the user picks, or null when the picker was cancelled or failed (logged). */
export async function pickSourcePath(): Promise<string | null> {
  try {
    return await invoke('pick_folder', { title: 'Select Source Path' });
  } catch (error) {
    console.error('Failed to pick directory:', error);
    return null;
  }
}

export async function changeSourcePath(terminals: TerminalRegistry, terminalId: string): Promise<void> {
  const folder = await pickSourcePath();
  if (folder) await terminals.moveToFolder(terminalId, folder);
}
