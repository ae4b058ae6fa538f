// View state of the terminal area that the panes render from.
import { create } from 'zustand';

interface TerminalViewState {
  loading: ReadonlySet<string>;
  restoreHidden: ReadonlySet<string>;
  /** Terminals whose widget was made while the record held text of an earlier run. */
  restoreOffered: ReadonlySet<string>;
  fullscreenId: string | null;
  selectedWorkspaceId: string | null;
  /** The last request to put the keyboard focus into a terminal (a new object each time). */
  focusRequest: { terminalId: string } | null;
  /** Terminals whose shell has ended, with its exit code (null: ended by a signal). */
  ended: ReadonlyMap<string, number | null>;
  setLoading(id: string, on: boolean): void;
  hideRestore(id: string): void;
  offerRestore(id: string): void;
  setFullscreen(id: string | null): void;
  setSelectedWorkspace(id: string | null): void;
  /** Asks for the keyboard focus in a terminal (the registry serves it). */
  requestFocus(terminalId: string): void;
  /** Notes that a terminal's shell ended (`undefined`: it runs again). */
  setEnded(id: string, exitCode: number | null | undefined): void;
}

function withMember(set: ReadonlySet<string>, id: string, on: boolean): ReadonlySet<string> {
  if (set.has(id) === on) return set;
  const next = new Set(set);
  if (on) next.add(id);
  else next.delete(id);
  return next;
}

export const useTerminalViewStore = create<TerminalViewState>()((set, get) => ({
  loading: new Set(),
  restoreHidden: new Set(),
  restoreOffered: new Set(),
  fullscreenId: null,
  selectedWorkspaceId: null,
  focusRequest: null,
  ended: new Map(),
  setLoading: (id, on) => set({ loading: withMember(get().loading, id, on) }),
  hideRestore: (id) => set({ restoreHidden: withMember(get().restoreHidden, id, true) }),
  offerRestore: (id) => set({ restoreOffered: withMember(get().restoreOffered, id, true) }),
  setFullscreen: (id) => set({ fullscreenId: id }),
  setSelectedWorkspace: (id) => set({ selectedWorkspaceId: id }),
  requestFocus: (terminalId) => set({ focusRequest: { terminalId } }),
  setEnded: (id, exitCode) => {
    const current = get().ended;
    if (exitCode === undefined ? !current.has(id) : current.get(id) === exitCode && current.has(id)) return;
    const next = new Map(current);
    if (exitCode === undefined) next.delete(id);
    else next.set(id, exitCode);
    set({ ended: next });
  },
}));
