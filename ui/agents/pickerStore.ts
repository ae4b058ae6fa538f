// Whether the agent picker dialog is open: the layout's `agentPickerOpen` flag. The terminal
// area opens it ("Choose AI Agent", "New AI terminal", and once per workspace by itself);
// the dialog closes itself (its "Close" button, the backdrop, or a created terminal).
import { useLayoutStore } from '../layout/layoutStore';

export function useAgentPickerOpen(): boolean {
  return useLayoutStore((s) => s.agentPickerOpen);
}

export function openAgentPicker(): void {
  useLayoutStore.getState().setOpen('agentPickerOpen', true);
}

export function closeAgentPicker(): void {
  useLayoutStore.getState().setOpen('agentPickerOpen', false);
}
