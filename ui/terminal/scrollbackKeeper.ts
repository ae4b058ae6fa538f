// Keeps each terminal's text in its record so that it survives a restart: a capture 1.5 s
// after output was drawn (at most one pending per terminal), and at once when asked (before
// a terminal is replaced or the view goes away).
import { sessionById, useSessionStore } from '../stores/sessionStore';
import { captureOf } from './scrollback';

export const CAPTURE_DELAY_MS = 1500;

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

export class ScrollbackKeeper {
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  constructor(private readonly source: ScrollbackSource) {}

  /** A capture 1.5 s from now, unless one is already pending for this terminal. */
  schedule(terminalId: string): void {
    if (this.timers.has(terminalId)) return;
    this.timers.set(
      terminalId,
      setTimeout(() => {
        this.timers.delete(terminalId);
        this.capture(terminalId);
      }, CAPTURE_DELAY_MS),
    );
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
    const timer = this.timers.get(terminalId);
    if (timer) clearTimeout(timer);
    this.timers.delete(terminalId);
  }

  cancelAll(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
  }
}
