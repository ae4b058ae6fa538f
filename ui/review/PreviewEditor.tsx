// The preview view's read-only code editor. The editor is loaded the first time one is
// shown; until then (and if that load fails) "Loading editor..." stands in for it.
import { useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../stores/settingsStore';
import { getThemePreset } from '../theme/themes';
import { loadMonaco } from './monaco/loadMonaco';
import type { Monaco } from './monaco/monacoBundle';

type Editor = ReturnType<Monaco['editor']['create']>;

export interface PreviewEditorProps {
  text: string;
  /** The language as `languageOf` names it. */
  language: string;
}

/** The options of the read-only preview. */
export const PREVIEW_OPTIONS = {
  readOnly: true,
  minimap: { enabled: false },
  folding: false,
  glyphMargin: false,
  lineNumbersMinChars: 4,
  scrollbar: { verticalScrollbarSize: 10, horizontalScrollbarSize: 10 },
  automaticLayout: true,
  fontSize: 12,
  scrollBeyondLastLine: false,
} as const;

export function PreviewEditor({ text, language }: PreviewEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<{ monaco: Monaco; editor: Editor } | null>(null);
  const [ready, setReady] = useState(false);
  const themeId = getThemePreset(useSettingsStore((s) => s.themePreset)).monacoThemeId;
  useEffect(() => {
    let disposed = false;
    loadMonaco().then(
      (monaco) => {
        if (disposed || !host.current) return;
        // The text, language and theme follow in the effects below, once ready.
        const model = monaco.editor.createModel('', 'plaintext');
        const made = monaco.editor.create(host.current, { ...PREVIEW_OPTIONS, model });
        editor.current = { monaco, editor: made };
        setReady(true);
      },
      (error: unknown) => console.error('Failed to load the code editor', error),
    );
    return () => {
      disposed = true;
      const made = editor.current;
      editor.current = null;
      if (made) {
        const model = made.editor.getModel();
        made.editor.dispose();
        model?.dispose();
      }
    };
  }, []);

  useEffect(() => {
    const made = editor.current;
    if (!made) return;
    const model = made.editor.getModel();
    if (!model) return;
    if (model.getValue() !== text) {
      model.setValue(text);
      made.editor.setScrollTop(0);
    }
    made.monaco.editor.setModelLanguage(model, language);
  }, [text, language, ready]);

  useEffect(() => {
    editor.current?.monaco.editor.setTheme(themeId);
  }, [themeId, ready]);

  return (
    <div className="relative h-full min-h-0 w-full" data-testid="preview-editor" data-ready={ready ? 'true' : 'false'}>
      {!ready && <div className="absolute inset-0 flex items-center justify-center text-sm text-muted-foreground">Loading editor...</div>}
      <div ref={host} className="h-full w-full" />
    </div>
  );
}
