// Loads the bundled code editor the first time a view needs it. The editor is a chunk of
// its own (with its worker beside it), so the window starts without it; the first load
// also points it at its worker and defines the five colour themes, once per page.
import { defineEditorThemes } from './editorThemes';
import type { Monaco } from './monacoBundle';

let loading: Promise<Monaco> | null = null;

export function loadMonaco(): Promise<Monaco> {
  loading ??= import('./monacoBundle').then(
    (bundle) => {
      const monaco = bundle.prepareMonaco();
      defineEditorThemes(monaco);
      return monaco;
    },
    (error: unknown) => {
      // A failed load (a missing chunk) may be tried again by the next view that asks.
      loading = null;
      throw error;
    },
  );
  return loading;
}
