// Events reaching a page: pushed by the backend, or sent by a page to every window or to
// one window. One map names every event with its payload; `listen` and `emit` take only
// names of this map and payloads of its types.
import type { PetId } from '../settings/settingsRecord';
import type { RunCompletion } from '../stores/runSignalsStore';
import type { ForegroundProcess } from './types';
import { invoke } from './ipc';
import type { WindowLabel } from './windows';

/** Progress of an update download: bytes so far and the total, when known. */
export interface ProgressPayload {
  downloaded: number;
  total: number | null;
}

/** What the main window tells the pet window: pet settings and the agents' state. */
export interface PetSyncState {
  petEnabled: boolean;
  petId: PetId;
  petScale: number;
  isAgentRunning: boolean;
  lastRunCompletion: RunCompletion | null;
  acknowledgedRunCompletionId: string | null;
}

/** What an agent's hook forwards: the event and the few fields the app uses. */
export interface AgentEventPayload {
  id: number;
  agent: string;
  event: string;
  sessionId?: string;
  prompt?: string;
  message?: string;
  tool?: string;
  kind?: string;
  reason?: string;
  requestId?: number;
}

export interface EventMap {
  /**
   * A terminal has new output (sent once per empty-to-non-empty change of its queue):
   * `data` is its oldest few KiB, taken from the queue (empty when the notice carries
   * none), `more` whether output is still waiting to be read.
   */
  'pty-output': { id: number; seq: number; data: string; more: boolean };
  /** What runs in a terminal's foreground changed (`null`: the shell itself is in front). */
  'pty-foreground': { id: number; foreground: ForegroundProcess | null };
  /** A terminal's shell ended by itself (`exitCode` null: a signal ended it). */
  'pty-exit': { id: number; exitCode: number | null };
  /**
   * An agent in a terminal reported one of its own events through the hook the app gave it
   * (`id` the terminal's session id; `event` the agent's own name for it). `requestId` is
   * set when the agent waits for the user's answer (`agent_event_answer`).
   */
  'agent-event': AgentEventPayload;
  /**
   * The user clicked a desktop notification (`tag` is the one it was shown with), or one of
   * its answer buttons (`action`: "allow" or "deny").
   */
  'notification-activated': { tag: string; action?: string };
  'update-progress': ProgressPayload;
  /** A progress report of a running task of this page (see invokeTask); typed by its command. */
  'task-progress': { task: string; progress: unknown };
  'pet:sync': PetSyncState;
}

export type EventName = keyof EventMap;

/** Subscribes this page to an event; returns the function that unsubscribes. */
export function listen<E extends EventName>(event: E, cb: (payload: EventMap[E]) => void): () => void {
  const bridge = window.__KELVRA__;
  if (!bridge) return () => {};
  let set = bridge.listeners.get(event);
  if (!set) {
    set = new Set();
    bridge.listeners.set(event, set);
  }
  const fn = cb as (payload: unknown) => void;
  set.add(fn);
  return () => {
    set.delete(fn);
  };
}

/**
 * Sends an event to the page of every window (this one included), or only to the window
 * labelled `target`. Rejects with "<label> window not found" when there is no such window.
 */
export async function emit<E extends EventName>(event: E, payload: EventMap[E], target?: WindowLabel): Promise<void> {
  await invoke('emit_event', { event, payload, target: target ?? null });
}
