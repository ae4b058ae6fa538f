// The Git Lens panel's automation handle (`window.__kelvraGitLens`) for the benchmarks: the
// panel's store and the lane walk, so that a generated history of any length can be laid
// out and shown. It exists only in a view that a WebDriver session controls.
import { useGitLensStore } from './gitLensStore';
import { LaneWalk } from './lanes';

export const GIT_LENS_HANDLE = '__kelvraGitLens';

export interface GitLensAutomation {
  store: typeof useGitLensStore;
  LaneWalk: typeof LaneWalk;
}

type HandleWindow = Window & { [GIT_LENS_HANDLE]?: GitLensAutomation };

/** Installs the handle; returns the function that removes it. */
export function installGitLensAutomation(target: Window = window): () => void {
  (target as HandleWindow)[GIT_LENS_HANDLE] = { store: useGitLensStore, LaneWalk };
  return () => {
    delete (target as HandleWindow)[GIT_LENS_HANDLE];
  };
}
