// When terminals read their output. The backend announces output with a notice
// ("pty-output" with the pseudo-terminal's id), which carries a small piece of it (a typed
// key's echo, a prompt) for the terminal to draw at once: that output has left the backend's
// queue, so it is handed over whether or not the terminal is in view. When more waits, a
// visible terminal reads it at once. Polling is the safety net: every 100 ms for the
// visible terminals while no notice has arrived, and every 1.5 s for all terminals (hidden
// ones wait in the backend meanwhile).
import { listen } from '../bridge/events';
import type { SessionChannel } from './sessionChannel';

export const POLL_MS = 100;
export const BACKGROUND_POLL_MS = 1500;

export interface PolledTerminals {
  /** Every live terminal id with its channel. */
  channels(): Iterable<[string, SessionChannel]>;
  /** The terminal that owns a pseudo-terminal id, if it is live. */
  terminalOfPty(ptyId: number): string | undefined;
  /** Whether the terminal belongs to the selected workspace. */
  isVisible(terminalId: string): boolean;
  read(terminalId: string): void;
  /** Output that came with a notice (numbered as reads are), drawn in order with what reads bring. */
  deliver(terminalId: string, seq: number, text: string): void;
}

export class OutputPoller {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastBackgroundPoll = 0;
  private running = false;
  private stopListening: () => void = () => {};
  /** Reads on the backend's output notice; off leaves only the polling (for measurements;
   *  output a notice carries is drawn either way). */
  private pushEnabled = true;
  /** A notice has arrived: the backend tells this page about output, so visible terminals
   *  need no fast polling (it stays at the slow safety-net rate). */
  private pushSeen = false;

  constructor(private readonly terminals: PolledTerminals) {}

  start(): void {
    this.running = true;
    this.schedule();
    this.stopListening = listen('pty-output', ({ id, seq, data, more }) => {
      const terminal = this.terminals.terminalOfPty(id);
      if (terminal !== undefined && data) this.terminals.deliver(terminal, seq, data);
      if (!this.pushEnabled) return;
      this.pushSeen = true;
      if (terminal !== undefined && more && this.terminals.isVisible(terminal)) this.terminals.read(terminal);
    });
  }

  stop(): void {
    this.running = false;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.stopListening();
    this.stopListening = () => {};
  }

  setPush(on: boolean): void {
    this.pushEnabled = on;
    this.schedule();
  }

  private get fast(): boolean {
    return !(this.pushEnabled && this.pushSeen);
  }

  /**
   * The next poll: every 100 ms while the page gets no output notices, else at the slow
   * safety-net rate only (every notice is read at once, so there is nothing to catch up).
   */
  private schedule(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (!this.running) return;
    this.timer = setTimeout(
      () => {
        this.timer = null;
        this.poll();
        this.schedule();
      },
      this.fast ? POLL_MS : BACKGROUND_POLL_MS,
    );
  }

  private poll(): void {
    const now = Date.now();
    const background = now - this.lastBackgroundPoll >= BACKGROUND_POLL_MS;
    if (background) this.lastBackgroundPoll = now;
    const fast = this.fast;
    for (const [id, channel] of this.terminals.channels()) {
      if (channel.isClosed) continue;
      if (background || (fast && this.terminals.isVisible(id))) this.terminals.read(id);
    }
  }
}
