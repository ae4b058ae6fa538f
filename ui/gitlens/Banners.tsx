// Under the toolbar: the running fetch, pull or push with what Git prints meanwhile and a
// way to cancel it; the result of the last operation (green or red); the last failure.
import { Loader2, X } from 'lucide-react';
import { useEffect } from 'react';
import { useGitLensStore } from './gitLensStore';
import { resultText, settledLines } from './operationText';

/** How long a successful result stays. A failed one stays until dismissed, to be read. */
export const RESULT_MS = 5000;

const NAMES = { fetch: 'Fetching...', pull: 'Pulling...', push: 'Pushing...' } as const;

function Banner({ tone, text, onDismiss, testId }: { tone: 'red' | 'green'; text: string; onDismiss(): void; testId: string }) {
  const colors =
    tone === 'red'
      ? 'border-red-500/40 bg-red-500/10 text-red-700 dark:text-red-300'
      : 'border-emerald-500/40 bg-emerald-500/10 text-emerald-700 dark:text-emerald-300';
  return (
    <div className={`mx-3 mt-2 flex items-start gap-2 rounded-md border px-3 py-2 ${colors}`} data-testid={testId} role={tone === 'red' ? 'alert' : 'status'}>
      <pre className="max-h-36 min-w-0 flex-1 overflow-auto whitespace-pre-wrap break-words font-mono text-xs">{text}</pre>
      <button type="button" title="Dismiss notification" aria-label="Dismiss notification" className="shrink-0 rounded p-0.5 hover:bg-black/10" onClick={onDismiss}>
        <X size={14} />
      </button>
    </div>
  );
}

export function Banners() {
  const running = useGitLensStore((s) => s.runningOperation);
  const output = useGitLensStore((s) => s.operationOutput);
  const result = useGitLensStore((s) => s.lastResult);
  const error = useGitLensStore((s) => s.error);

  useEffect(() => {
    if (!result?.success) return;
    const timer = setTimeout(() => {
      if (useGitLensStore.getState().lastResult === result) useGitLensStore.getState().dismissResult();
    }, RESULT_MS);
    return () => clearTimeout(timer);
  }, [result]);

  const progress = running ? settledLines(output).split('\n').slice(-3).join('\n') : '';
  return (
    <>
      {running && (
        <div className="mx-3 mt-2 flex items-start gap-2 rounded-md border border-sky-500/40 bg-sky-500/10 px-3 py-2 text-sky-700 dark:text-sky-300" data-testid="gitlens-progress">
          <Loader2 size={14} className="mt-0.5 shrink-0 animate-spin" />
          <div className="min-w-0 flex-1">
            <div className="text-xs font-medium">{NAMES[running]}</div>
            {progress && <pre className="mt-1 max-h-16 overflow-hidden whitespace-pre-wrap break-words font-mono text-[11px] opacity-80">{progress}</pre>}
          </div>
          <button
            type="button"
            className="shrink-0 rounded-md border border-current px-2 py-0.5 text-xs hover:bg-black/10"
            onClick={() => useGitLensStore.getState().cancelRemote()}
          >
            Cancel
          </button>
        </div>
      )}
      {result && (
        <Banner tone={result.success ? 'green' : 'red'} text={resultText(result)} testId="gitlens-result" onDismiss={() => useGitLensStore.getState().dismissResult()} />
      )}
      {error && <Banner tone="red" text={error} testId="gitlens-error" onDismiss={() => useGitLensStore.getState().dismissError()} />}
    </>
  );
}
