// The three-pane conflict editor, full screen: ours (read-only), the editable result and
// theirs (read-only), with the number of conflict blocks left, "Accept Ours (All)",
// "Accept Theirs (All)", "Cancel" and "Save & Resolve". The code editor is loaded on first
// use; until it is, "Loading Conflict Editor..." fills the screen. The saved text keeps the
// file's own line ends on every line the user left alone.
import { CircleCheck, TriangleAlert } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Spinner } from '../../components/Spinner';
import { parseConflictText, type Side } from './conflictBlocks';
import './conflictEditor.css';
import { startConflictSession, type ConflictEditorSession } from './conflictEditorSession';
import { loadConflictMonaco } from './conflictMonaco';
import { restoreLineEnds } from './lineEnds';

export interface ConflictEditorProps {
  filePath: string;
  /** The language as `languageOf` names it. */
  language: string;
  ours: string | null;
  theirs: string | null;
  merged: string;
  /** The code editor's theme (`monacoThemeId`). */
  themeId: string;
  /** The side that deleted the file (a modify/delete conflict), or null. */
  deletedBy: Side | null;
  /** Saves the result; resolves false when that failed (the editor then stays open). */
  onSave(text: string): Promise<boolean>;
  onCancel(): void;
  /** Takes the side that deleted the file. */
  onAcceptDeletion(): void;
}

const SIDE_NAMES: Record<Side, string> = { ours: 'Ours (Local)', theirs: 'Theirs (Incoming)' };

export default function ConflictEditor(props: ConflictEditorProps) {
  const { filePath, language, ours, theirs, merged, themeId, deletedBy, onSave, onCancel, onAcceptDeletion } = props;
  const hosts = { ours: useRef<HTMLDivElement>(null), result: useRef<HTMLDivElement>(null), theirs: useRef<HTMLDivElement>(null) };
  const session = useRef<ConflictEditorSession | null>(null);
  const [ready, setReady] = useState(false);
  const [remaining, setRemaining] = useState(() => parseConflictText(merged).length);
  const [saving, setSaving] = useState(false);
  const [monaco, setMonaco] = useState<Awaited<ReturnType<typeof loadConflictMonaco>> | null>(null);

  // The editors are made once for the file the editor was opened on.
  useEffect(() => {
    let disposed = false;
    loadConflictMonaco().then(
      (m) => {
        const [o, r, t] = [hosts.ours.current, hosts.result.current, hosts.theirs.current];
        if (disposed || !o || !r || !t) return;
        session.current = startConflictSession(m, { ours: o, result: r, theirs: t }, {
          language,
          ours,
          theirs,
          merged,
          onChange: (text) => setRemaining(parseConflictText(text).length),
        });
        setMonaco(m);
        setReady(true);
      },
      (error: unknown) => console.error('Failed to load the code editor', error),
    );
    return () => {
      disposed = true;
      session.current?.dispose();
      session.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    monaco?.editor.setTheme(themeId);
  }, [monaco, themeId]);

  const save = async () => {
    const made = session.current;
    if (!made || saving) return;
    setSaving(true);
    const saved = await onSave(restoreLineEnds(merged, made.text()));
    if (!saved) setSaving(false);
  };

  const resolved = remaining === 0;
  const button = 'rounded-md border border-border px-3 py-1.5 text-xs hover:bg-accent disabled:opacity-50';
  const pane = (side: 'ours' | 'result' | 'theirs', title: string, badge?: string) => (
    <section className="flex min-h-0 min-w-0 flex-1 flex-col border-r border-border last:border-r-0" data-conflict-pane={side}>
      <div className="flex items-center gap-2 border-b border-border px-3 py-1.5 text-xs font-semibold">
        <span className={side === 'ours' ? 'text-red-500' : side === 'theirs' ? 'text-green-500' : ''}>{title}</span>
        {badge && <span className="rounded bg-primary/15 px-1.5 py-0.5 text-[10px] font-normal text-primary">{badge}</span>}
      </div>
      <div ref={hosts[side]} className="min-h-0 flex-1" />
    </section>
  );

  return (
    <div className="fixed inset-0 z-50 flex flex-col bg-background text-foreground" role="dialog" aria-modal="true" aria-label="Conflict editor" data-testid="conflict-editor" data-ready={ready ? 'true' : 'false'}>
      <header className="flex flex-wrap items-center gap-3 border-b border-border px-4 py-2">
        {resolved ? <CircleCheck size={18} className="text-green-500" /> : <TriangleAlert size={18} className="text-yellow-500" />}
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2 text-sm">
            <span>Resolving Conflicts in</span>
            <span className="truncate font-mono font-semibold">{filePath}</span>
            {resolved && <span className="rounded bg-green-600/15 px-1.5 py-0.5 text-xs text-green-600">Resolved</span>}
          </div>
          <p className="text-xs text-muted-foreground" data-testid="conflict-remaining">
            {resolved
              ? 'All conflicts in this file have been resolved.'
              : `Accept versions or manually edit the middle Result pane to resolve conflicts (${remaining} remaining).`}
          </p>
          {deletedBy !== null && (
            <p className="text-xs text-yellow-600">
              Deleted in {SIDE_NAMES[deletedBy]}: &quot;Accept Deletion&quot; removes the file; saving keeps it with the result.
            </p>
          )}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {deletedBy !== null && (
            <button type="button" className={button} onClick={onAcceptDeletion}>
              Accept Deletion
            </button>
          )}
          <button type="button" className={button} disabled={!ready || !ours} onClick={() => session.current?.acceptAll('ours')}>
            Accept Ours (All)
          </button>
          <button type="button" className={button} disabled={!ready || !theirs} onClick={() => session.current?.acceptAll('theirs')}>
            Accept Theirs (All)
          </button>
          <button type="button" className={button} onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className="rounded-md bg-green-700 px-3 py-1.5 text-xs text-white hover:bg-green-800 disabled:opacity-50"
            disabled={!ready || !resolved || saving}
            onClick={() => void save()}
          >
            Save &amp; Resolve
          </button>
        </div>
      </header>
      <div className="relative flex min-h-0 flex-1">
        {pane('ours', 'Ours (Local Changes)')}
        {pane('result', 'Result (Merged File)', 'Editable')}
        {pane('theirs', 'Theirs (Incoming changes)')}
        {!ready && (
          <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-background text-muted-foreground">
            <Spinner />
            <span>Loading Conflict Editor...</span>
          </div>
        )}
      </div>
    </div>
  );
}
