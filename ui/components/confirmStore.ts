// One yes/no question at a time, asked in the page's confirm dialog (ConfirmDialog):
// `ask` opens it and settles with the user's answer. A new question replaces an open one,
// which then counts as declined.
import { create } from 'zustand';

export interface ConfirmRequest {
  title: string;
  message: string;
  /** The label of the button that says yes. */
  confirmLabel: string;
}

interface ConfirmStore {
  request: ConfirmRequest | null;
  ask(request: ConfirmRequest): Promise<boolean>;
  answer(yes: boolean): void;
}

let settle: ((yes: boolean) => void) | null = null;

export const useConfirmStore = create<ConfirmStore>()((set) => ({
  request: null,
  ask(request) {
    settle?.(false);
    return new Promise<boolean>((resolve) => {
      settle = resolve;
      set({ request });
    });
  },
  answer(yes) {
    const done = settle;
    settle = null;
    set({ request: null });
    done?.(yes);
  },
}));
