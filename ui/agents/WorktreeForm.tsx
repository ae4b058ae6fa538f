// The agent picker's "New worktree..." step: a branch name and, once per workspace, which of
// the files Git ignores (`.env` and the like) go into each new worktree. "Create and start"
// makes the branch and the worktree, copies the files and starts the agent there.
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { invoke } from '../bridge/ipc';
import { Spinner } from '../components/Spinner';
import { errorText } from '../lib/errorText';
import type { Workspace } from '../stores/workspaceStore';
import type { AgentDescriptor } from './catalog';
import { closeAgentPicker } from './pickerStore';
import { branchNameError, filesToCopy, startAgentInWorktree, worktreeRoot } from './worktreeAgent';

interface WorktreeFormProps {
  workspace: Workspace;
  agent: AgentDescriptor;
  onBack(): void;
}

const buttonClass =
  'inline-flex items-center justify-center gap-2 rounded-md px-3 py-1.5 text-sm font-medium transition-opacity disabled:cursor-not-allowed disabled:opacity-60';
const primaryButton = `${buttonClass} bg-primary text-primary-foreground hover:opacity-90`;
const secondaryButton = `${buttonClass} border border-border hover:bg-accent hover:text-accent-foreground`;

/** The ignored files on offer: not yet asked, being asked, the answer, or why it failed. */
type Offer = { state: 'loading' } | { state: 'ready'; files: string[] } | { state: 'failed'; error: string };

export function WorktreeForm({ workspace, agent, onBack }: WorktreeFormProps) {
  const root = worktreeRoot(workspace);
  const [branch, setBranch] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [offer, setOffer] = useState<Offer>({ state: 'loading' });
  const remembered = workspace.worktreeCopyFiles;
  // The checklist shows until a choice is remembered, and again after "Change".
  const [choosing, setChoosing] = useState(remembered === undefined);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(() => new Set(remembered ?? []));
  const mounted = useRef(true);
  const fieldId = useId();

  useEffect(() => {
    mounted.current = true;
    if (root) {
      invoke('git_lens_ignored_files', { rootPath: root }).then(
        (files) => mounted.current && setOffer({ state: 'ready', files }),
        (e: unknown) => mounted.current && setOffer({ state: 'failed', error: errorText(e) }),
      );
    }
    return () => {
      mounted.current = false;
    };
  }, [root]);

  const offered = offer.state === 'ready' ? offer.files : [];
  const toggle = (file: string, on: boolean) =>
    setChosen((all) => {
      const next = new Set(all);
      if (on) next.add(file);
      else next.delete(file);
      return next;
    });

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || offer.state === 'loading') return;
    const invalid = branchNameError(branch);
    if (invalid) {
      setError(invalid);
      return;
    }
    // A choice made in the checklist is remembered for the workspace; one shown only as
    // the remembered line is used as it is.
    const choice = offered.filter((f) => chosen.has(f));
    const rememberNow = choosing && offer.state === 'ready' && offered.length > 0;
    setError(null);
    setBusy(true);
    try {
      await startAgentInWorktree({
        workspace,
        agent,
        branch,
        copy: rememberNow ? choice : filesToCopy(remembered, offered),
        remember: rememberNow ? choice : undefined,
      });
      closeAgentPicker();
    } catch (err) {
      if (!mounted.current) return;
      setError(errorText(err));
      setBusy(false);
    }
  };

  const rememberedShown = filesToCopy(remembered, offered);

  return (
    <form className="flex flex-col gap-4 p-5" onSubmit={(e) => void submit(e)} data-testid="worktree-form">
      <p className="text-sm">
        {`Start ${agent.label} in a new Git worktree, on a branch of its own, so that it never edits the files of the other terminals.`}
      </p>
      <div className="flex flex-col gap-1">
        <label htmlFor={fieldId} className="text-sm font-medium">
          Branch name
        </label>
        <input
          id={fieldId}
          type="text"
          autoFocus
          spellCheck={false}
          autoComplete="off"
          value={branch}
          placeholder="feature/my-change"
          aria-invalid={error !== null}
          onChange={(e) => {
            setBranch(e.target.value);
            setError(null);
          }}
          className="rounded-md border border-border bg-background px-3 py-1.5 font-mono text-sm outline-none focus:ring-2 focus:ring-primary/50"
        />
        <p className="text-xs text-muted-foreground">
          A new branch starts at the current commit. The worktree is made beside the project folder.
        </p>
      </div>

      <section className="flex flex-col gap-2" aria-label="Ignored files">
        {offer.state === 'loading' && (
          <div className="flex items-center gap-2 text-xs text-muted-foreground">
            <Spinner size={12} />
            Looking for files Git ignores...
          </div>
        )}
        {offer.state === 'failed' && (
          <p className="text-xs text-muted-foreground">{`Ignored files could not be listed: ${offer.error}`}</p>
        )}
        {offer.state === 'ready' && offered.length > 0 && !choosing && (
          <p className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground" data-testid="worktree-copy-summary">
            <span className="break-all">
              {rememberedShown.length > 0
                ? `Copied into the worktree: ${rememberedShown.join(', ')}`
                : 'No ignored files are copied into the worktree.'}
            </span>
            <button type="button" className="text-primary underline" onClick={() => setChoosing(true)}>
              Change
            </button>
          </p>
        )}
        {offer.state === 'ready' && offered.length > 0 && choosing && (
          <fieldset className="flex flex-col gap-1">
            <legend className="mb-1 text-sm font-medium">Copy files Git ignores into the worktree</legend>
            <p className="mb-1 text-xs text-muted-foreground">
              A new worktree has only the files Git tracks. Your choice is remembered for this workspace.
            </p>
            <div className="flex max-h-40 flex-col gap-1 overflow-y-auto rounded-md border border-border p-2">
              {offered.map((file) => (
                <label key={file} className="flex items-center gap-2 font-mono text-xs">
                  <input type="checkbox" checked={chosen.has(file)} onChange={(e) => toggle(file, e.target.checked)} />
                  <span className="break-all">{file}</span>
                </label>
              ))}
            </div>
          </fieldset>
        )}
      </section>

      {error !== null && (
        <p role="alert" className="whitespace-pre-wrap break-words text-sm text-red-700 dark:text-red-400">
          {error}
        </p>
      )}
      <div className="flex items-center justify-end gap-2">
        <button type="button" className={secondaryButton} onClick={onBack} disabled={busy}>
          Back
        </button>
        {/* Waits for the list of ignored files, so that the remembered ones are copied. */}
        <button type="submit" className={primaryButton} disabled={busy || offer.state === 'loading'}>
          {busy && <Spinner size={14} />}
          {busy ? 'Creating...' : 'Create and start'}
        </button>
      </div>
    </form>
  );
}
