// Keeps each terminal's text in its record so that it survives a restart: a capture once
// the terminal's output has been quiet for 1.5 s, or, while output keeps coming (a build's
// log, a flood), every 6 s at the latest (at most one pending per terminal), and at once
// when asked (before a terminal is replaced or the view goes away). A capture reads and
// saves tens of kilobytes; during a flood doing that every 1.5 s took the page's main
// thread away from the terminal the user types in.
import { sessionById, useSessionStore } from '../stores/sessionStore';
import { captureOf } from './scrollback';

export const CAPTURE_DELAY_MS = 1500;
export const CAPTURE_MAX_WAIT_MS = 6000;

export interface ScrollbackSource {
  /** The widget's text (at least the part a capture keeps), or null when it has none. */
  textOf(terminalId: string): string | null;
  /**
   * True while "Restore" still offers the text of an earlier run: that text is what it
   * will show, so the fresh shell's own output must not replace it.
   */
  holdsEarlierText(terminalId: string): boolean;
  agentLabel(agentType: string): string;
}

interface Pending {
  /** When the oldest output not captured yet was drawn, and the newest. */
  first: number;
  last: number;
  timer: ReturnType<typeof setTimeout>;
}

export class ScrollbackKeeper {
  private readonly pending = new Map<string, Pending>();

  constructor(private readonly source: ScrollbackSource) {}

  /**
   * Output was drawn: a capture once output has been quiet for 1.5 s, or 6 s after the
   * oldest output it saves, whichever comes first.
   */
  schedule(terminalId: string): void {
    const now = Date.now();
    const waiting = this.pending.get(terminalId);
    if (waiting) {
      waiting.last = now;
      return;
    }
    this.pending.set(terminalId, { first: now, last: now, timer: this.timer(terminalId, CAPTURE_DELAY_MS) });
  }

  private timer(terminalId: string, ms: number): ReturnType<typeof setTimeout> {
    return setTimeout(() => this.due(terminalId), ms);
  }

  private due(terminalId: string): void {
    const waiting = this.pending.get(terminalId);
    if (!waiting) return;
    const at = Math.min(waiting.last + CAPTURE_DELAY_MS, waiting.first + CAPTURE_MAX_WAIT_MS);
    const now = Date.now();
    if (at > now) {
      waiting.timer = this.timer(terminalId, at - now);
      return;
    }
    this.pending.delete(terminalId);
    this.capture(terminalId);
  }

  /** Stores the widget's cleaned text, its prompt and "resumable" in the record. */
  capture(terminalId: string): void {
    if (this.source.holdsEarlierText(terminalId)) return;
    const text = this.source.textOf(terminalId);
    if (text === null) return;
    const store = useSessionStore.getState();
    const session = sessionById(store, terminalId);
    if (!session) return;
    const captured = captureOf(text, session, (type) => this.source.agentLabel(type));
    if (!captured) return;
    // Nothing new (a screen redrawn the same): the record, and the saved document, stay.
    if (
      captured.title === undefined &&
      captured.previousScrollback === session.previousScrollback &&
      captured.lastPrompt === session.lastPrompt &&
      session.agentStatus === 'resumable'
    ) {
      return;
    }
    if (captured.title !== undefined) store.updateSessionTitle(terminalId, captured.title);
    store.updateSessionContinuity(terminalId, {
      previousScrollback: captured.previousScrollback,
      lastPrompt: captured.lastPrompt,
      agentStatus: 'resumable',
    });
  }

  /** Drops the pending capture of one terminal. */
  cancel(terminalId: string): void {
    const waiting = this.pending.get(terminalId);
    if (waiting) clearTimeout(waiting.timer);
    this.pending.delete(terminalId);
  }

  cancelAll(): void {
    for (const waiting of this.pending.values()) clearTimeout(waiting.timer);
    this.pending.clear();
  }
}
