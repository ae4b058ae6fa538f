// Whether the side-by-side diff wraps long lines: on by default, since its columns are
// narrow beside the changed-files list (about 20 characters of code each in an 800 px
// window); turned off, both columns scroll sideways together. One choice for every file,
// kept in this window's session storage like the panel's sizes.
import { create } from 'zustand';
import { readStoredSize, storeSize } from '../layout/sizes';

export const WRAP_LINES_KEY = 'kelvra-review-wrap-lines';

interface WrapLinesState {
  wrapLines: boolean;
  setWrapLines(wrap: boolean): void;
}

export const useWrapLines = create<WrapLinesState>()((set) => ({
  wrapLines: readStoredSize(WRAP_LINES_KEY, 1, 0, 1) === 1,
  setWrapLines(wrap) {
    storeSize(WRAP_LINES_KEY, wrap ? 1 : 0);
    set({ wrapLines: wrap });
  },
}));
