// Layout state of the main window: what is shown and open, and the dragged sizes. Of the
// panels, dialogs and popovers that open over the window (`PanelId`) at most one is open
// at a time; the sidebar and the review panel, which sit beside the terminals, have flags
// of their own.
import { create } from 'zustand';
import {
  clamp,
  clampReviewWidth,
  defaultReviewWidth,
  readStoredSize,
  REVIEW_WIDTH_KEY,
  reviewWidthBounds,
  SIDEBAR_SPLIT,
  SIDEBAR_SPLIT_KEY,
  SIDEBAR_WIDTH,
  SIDEBAR_WIDTH_KEY,
  storeSize,
} from './sizes';

export type SettingsTab = 'storage' | 'theme' | 'pet' | 'help' | 'updates';

export type PanelId = 'settings' | 'gitLens' | 'openspec' | 'promptLibrary' | 'skills' | 'activity' | 'agentPicker';

export interface LayoutState {
  sidebarShown: boolean;
  sidebarWidth: number;
  sidebarSplit: number;
  reviewShown: boolean;
  reviewWidth: number;
  /** The panel, dialog or popover open over the window, if any. */
  openPanel: PanelId | null;
  /** The tab the Settings dialog opened on. */
  settingsTab: SettingsTab;
  toggleSidebar(): void;
  setSidebarWidth(width: number): void;
  setSidebarSplit(percent: number): void;
  toggleReview(): void;
  /** Shows or hides the review panel (its open state is this one flag). */
  setReviewPanelOpen(open: boolean): void;
  setReviewWidth(width: number): void;
  /** Re-applies the review width bounds after a window resize. */
  fitReviewWidth(windowWidth: number): void;
  /** Opens a panel (closing the one open before). */
  showPanel(panel: PanelId): void;
  /** Closes the panel if it is the one open; another open panel stays. */
  closePanel(panel: PanelId): void;
  togglePanel(panel: PanelId): void;
  /** Opens the Settings dialog on a tab. */
  openSettings(tab: SettingsTab): void;
}

function windowWidth(): number {
  return typeof window === 'undefined' ? 1280 : window.innerWidth;
}

/** The width left of the terminal area: the sidebar's while it is shown. */
function besideTerminals(state: Pick<LayoutState, 'sidebarShown' | 'sidebarWidth'>): number {
  return state.sidebarShown ? state.sidebarWidth : 0;
}

/** The sizes as a new window starts with them (from this window's session storage; the sidebar shown). */
export function initialSizes(width = windowWidth()) {
  const sidebarWidth = readStoredSize(SIDEBAR_WIDTH_KEY, SIDEBAR_WIDTH.default, SIDEBAR_WIDTH.min, SIDEBAR_WIDTH.max);
  const review = reviewWidthBounds(width, sidebarWidth);
  return {
    sidebarWidth,
    sidebarSplit: readStoredSize(SIDEBAR_SPLIT_KEY, SIDEBAR_SPLIT.default, SIDEBAR_SPLIT.min, SIDEBAR_SPLIT.max),
    reviewWidth: readStoredSize(REVIEW_WIDTH_KEY, defaultReviewWidth(width), review.min, review.max),
  };
}

export const useLayoutStore = create<LayoutState>()((set, get) => ({
  sidebarShown: true,
  ...initialSizes(),
  reviewShown: false,
  openPanel: null,
  settingsTab: 'storage',

  // The review panel's bounds depend on the sidebar beside the terminals: a change of it
  // applies them again.
  toggleSidebar() {
    set({ sidebarShown: !get().sidebarShown });
    get().fitReviewWidth(windowWidth());
  },

  setSidebarWidth(width) {
    const w = clamp(Math.round(width), SIDEBAR_WIDTH.min, SIDEBAR_WIDTH.max);
    storeSize(SIDEBAR_WIDTH_KEY, w);
    set({ sidebarWidth: w });
    get().fitReviewWidth(windowWidth());
  },

  setSidebarSplit(percent) {
    const p = clamp(Math.round(percent), SIDEBAR_SPLIT.min, SIDEBAR_SPLIT.max);
    storeSize(SIDEBAR_SPLIT_KEY, p);
    set({ sidebarSplit: p });
  },

  toggleReview: () => set({ reviewShown: !get().reviewShown }),
  setReviewPanelOpen: (open) => set({ reviewShown: open }),

  setReviewWidth(width) {
    const w = clampReviewWidth(Math.round(width), windowWidth(), besideTerminals(get()));
    storeSize(REVIEW_WIDTH_KEY, w);
    set({ reviewWidth: w });
  },

  fitReviewWidth(width) {
    const w = clampReviewWidth(get().reviewWidth, width, besideTerminals(get()));
    if (w !== get().reviewWidth) set({ reviewWidth: w });
  },

  showPanel: (panel) => set({ openPanel: panel }),
  closePanel(panel) {
    if (get().openPanel === panel) set({ openPanel: null });
  },
  togglePanel: (panel) => set({ openPanel: get().openPanel === panel ? null : panel }),
  openSettings: (tab) => set({ openPanel: 'settings', settingsTab: tab }),
}));

/** Whether `panel` is the one open (for `useLayoutStore(isPanelOpen('activity'))`). */
export function isPanelOpen(panel: PanelId): (state: Pick<LayoutState, 'openPanel'>) => boolean {
  return (state) => state.openPanel === panel;
}
