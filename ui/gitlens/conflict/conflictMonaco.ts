// The code editor as the conflict editor uses it: the page's bundled editor (loaded on
// first use, see loadMonaco) with the code lenses and folding besides, which only the
// conflict editor needs and which are fetched with it.
import { loadMonaco } from '../../review/monaco/loadMonaco';
import type { Monaco } from '../../review/monaco/monacoBundle';

export function loadConflictMonaco(): Promise<Monaco> {
  return Promise.all([loadMonaco(), import('./conflictMonacoContributions')]).then(([monaco]) => monaco);
}
