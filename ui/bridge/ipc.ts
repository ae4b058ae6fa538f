// The page's only way to the backend: invoke(name, args) and invokeTask(name, args,
// options). Events arrive through `listen` in ./events.
import type { CommandArgs, CommandName, CommandResults, TaskName, TaskProgress } from './commands';
import { listen } from './events';

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface KelvraGlobal {
  listeners: Map<string, Set<(payload: unknown) => void>>;
  emit(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
    __KELVRA__?: KelvraGlobal;
  }
}

/** True when the page runs inside the desktop shell (its bridge object is present). */
export function isDesktop(): boolean {
  try {
    return typeof window !== 'undefined' && window.__KELVRA__ !== undefined &&
      window.webkit?.messageHandlers?.kelvra !== undefined;
  } catch {
    return false;
  }
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

type ArgsParam<N extends CommandName> =
  keyof CommandArgs<N> extends never ? [args?: Record<string, never>] : [args: CommandArgs<N>];

/**
 * Calls a backend command. Resolves with its JSON result; rejects with the backend's
 * error text as a bare string.
 */
export async function invoke<N extends CommandName>(
  name: N,
  ...rest: ArgsParam<N>
): Promise<CommandResults[N]> {
  const handler = window.webkit?.messageHandlers?.kelvra;
  if (!handler) throw 'The desktop bridge is not available';
  let raw: unknown;
  try {
    raw = await handler.postMessage({ cmd: name, args: rest[0] ?? {} });
  } catch (error) {
    throw errorText(error);
  }
  return decodeReply(raw) as CommandResults[N];
}

export interface TaskOptions<N extends TaskName> {
  /** Called with each progress report, in order; every report arrives before the call settles. */
  onProgress?: (report: TaskProgress<N>) => void;
  /**
   * Aborting asks the backend to cancel the task. The call still settles once, when the task
   * has stopped: usually rejecting with "Cancelled".
   */
  signal?: AbortSignal;
}

// Task ids are unique across page loads, so that a report meant for an earlier page is never
// taken for one of this page's tasks.
const pageTaskPrefix = `${crypto.randomUUID()}-`;
let lastTask = 0;

/**
 * Calls a long-running command (a task): like invoke, and besides it receives the task's
 * progress reports while it runs and can cancel it through `options.signal`.
 */
export async function invokeTask<N extends TaskName>(
  name: N,
  args: CommandArgs<N>,
  options: TaskOptions<N> = {},
): Promise<CommandResults[N]> {
  const handler = window.webkit?.messageHandlers?.kelvra;
  if (!handler) throw 'The desktop bridge is not available';
  const { onProgress, signal } = options;
  if (signal?.aborted) throw 'Cancelled';
  const task = `${pageTaskPrefix}${++lastTask}`;
  const stop = listen('task-progress', (event) => {
    if (event.task === task) onProgress?.(event.progress as TaskProgress<N>);
  });
  const cancel = () => {
    handler.postMessage({ cancel: task }).catch(() => {});
  };
  signal?.addEventListener('abort', cancel, { once: true });
  let raw: unknown;
  try {
    raw = await handler.postMessage({ cmd: name, args, task });
  } catch (error) {
    throw errorText(error);
  } finally {
    stop();
    signal?.removeEventListener('abort', cancel);
  }
  return decodeReply(raw) as CommandResults[N];
}

/**
 * A reply is a result's JSON text; or, for a string result, a one-element array holding
 * the string itself; or, for a record whose values are strings (and numbers), an array of
 * its keys and values in turn.
 */
export function decodeReply(raw: unknown): unknown {
  if (typeof raw === 'string') return JSON.parse(raw);
  if (!Array.isArray(raw)) return raw;
  if (raw.length === 1 && typeof raw[0] === 'string') return raw[0];
  const pairs =
    raw.length % 2 === 0 &&
    raw.every((item, i) => typeof item === 'string' || (i % 2 === 1 && typeof item === 'number'));
  if (!pairs) return raw;
  const record: Record<string, string | number> = {};
  for (let i = 0; i < raw.length; i += 2) record[raw[i] as string] = raw[i + 1] as string | number;
  return record;
}
