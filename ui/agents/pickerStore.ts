// Whether the agent picker dialog is open: the layout's open panel is 'agentPicker'. The terminal
// area opens it ("Choose AI Agent", "New AI terminal", and once per workspace by itself);
// the dialog closes itself (its "Close" button, the backdrop, or a created terminal).
import { isPanelOpen, useLayoutStore } from '../layout/layoutStore';

export function useAgentPickerOpen(): boolean {
  return useLayoutStore(isPanelOpen('agentPicker'));
}

export function openAgentPicker(): void {
  useLayoutStore.getState().showPanel('agentPicker');
}

export function closeAgentPicker(): void {
  useLayoutStore.getState().closePanel('agentPicker');
}
