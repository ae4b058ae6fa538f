// Layout state of the main window: what is shown and open, and the dragged sizes.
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

export interface LayoutState {
  sidebarShown: boolean;
  sidebarWidth: number;
  sidebarSplit: number;
  reviewShown: boolean;
  reviewWidth: number;
  gitLensOpen: boolean;
  settingsOpen: boolean;
  settingsTab: SettingsTab;
  openspecOpen: boolean;
  promptLibraryOpen: boolean;
  skillsOpen: boolean;
  activityOpen: boolean;
  agentPickerOpen: boolean;
  toggleSidebar(): void;
  setSidebarWidth(width: number): void;
  setSidebarSplit(percent: number): void;
  toggleReview(): void;
  setReviewWidth(width: number): void;
  /** Re-applies the review width bounds after a window resize. */
  fitReviewWidth(windowWidth: number): void;
  openSettings(tab: SettingsTab): void;
  closeSettings(): void;
  setOpen(panel: 'gitLensOpen' | 'openspecOpen' | 'promptLibraryOpen' | 'skillsOpen' | 'activityOpen' | 'agentPickerOpen', open: boolean): void;
}

function windowWidth(): number {
  return typeof window === 'undefined' ? 1280 : window.innerWidth;
}

/** The sizes as a new window starts with them (from this window's session storage). */
export function initialSizes(width = windowWidth()) {
  const review = reviewWidthBounds(width);
  return {
    sidebarWidth: readStoredSize(SIDEBAR_WIDTH_KEY, SIDEBAR_WIDTH.default, SIDEBAR_WIDTH.min, SIDEBAR_WIDTH.max),
    sidebarSplit: readStoredSize(SIDEBAR_SPLIT_KEY, SIDEBAR_SPLIT.default, SIDEBAR_SPLIT.min, SIDEBAR_SPLIT.max),
    reviewWidth: readStoredSize(REVIEW_WIDTH_KEY, defaultReviewWidth(width), review.min, review.max),
  };
}

export const useLayoutStore = create<LayoutState>()((set, get) => ({
  sidebarShown: true,
  ...initialSizes(),
  reviewShown: false,
  gitLensOpen: false,
  settingsOpen: false,
  settingsTab: 'storage',
  openspecOpen: false,
  promptLibraryOpen: false,
  skillsOpen: false,
  activityOpen: false,
  agentPickerOpen: false,

  toggleSidebar: () => set({ sidebarShown: !get().sidebarShown }),

  setSidebarWidth(width) {
    const w = clamp(Math.round(width), SIDEBAR_WIDTH.min, SIDEBAR_WIDTH.max);
    storeSize(SIDEBAR_WIDTH_KEY, w);
    set({ sidebarWidth: w });
  },

  setSidebarSplit(percent) {
    const p = clamp(Math.round(percent), SIDEBAR_SPLIT.min, SIDEBAR_SPLIT.max);
    storeSize(SIDEBAR_SPLIT_KEY, p);
    set({ sidebarSplit: p });
  },

  toggleReview: () => set({ reviewShown: !get().reviewShown }),

  setReviewWidth(width) {
    const w = clampReviewWidth(Math.round(width), windowWidth());
    storeSize(REVIEW_WIDTH_KEY, w);
    set({ reviewWidth: w });
  },

  fitReviewWidth(width) {
    const w = clampReviewWidth(get().reviewWidth, width);
    if (w !== get().reviewWidth) set({ reviewWidth: w });
  },

  openSettings: (tab) => set({ settingsOpen: true, settingsTab: tab }),
  closeSettings: () => set({ settingsOpen: false }),
  setOpen: (panel, open) => set({ [panel]: open } as Partial<LayoutState>),
}));
