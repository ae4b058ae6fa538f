// The page side of a terminal's output flow: chunks read from the backend go to the widget
// in order, joined while the widget is still busy with the previous write, and reading
// pauses while too much waits (the backend keeps the rest; nothing is dropped).

export interface PumpLimits {
  /** Reading pauses once this many characters wait or are being parsed... */
  high: number;
  /** ...and resumes once fewer than this many do. */
  low: number;
  /** The largest single write handed to the widget. */
  maxWrite: number;
}

// The backend hands over at most 128 KiB per read. Reading pauses once more than three
// such pieces wait and resumes below two, so the next read travels while the widget parses
// what it has (a read's round trip can take 100 ms on a busy machine, about what two
// pieces take to parse), and the page never holds more than a few pieces (the rest waits
// in the backend, bounded there). The widget checks its time budget (about 12 ms, after which it
// yields to the event loop) only between two writes, so a write is kept small: a flood is
// then worked through in slices of about 12 ms, and a keystroke in another terminal, its
// echo and every redraw wait at most about one slice instead of a whole read's parse. The
// next piece is handed over from the previous one's parsed callback, which runs inside the
// widget's slice, so the widget is never left waiting for work and many small writes cost
// no more than a few large ones. A terminal the user is not working in gets a shorter turn
// (`BACKGROUND_TURN_MS`): once it is used up, the next write follows in a later task, so a
// keystroke's echo in the terminal the user types in waits only a few milliseconds behind a
// flood in another one.
export const READ_PIECE = 128 * 1024;
export const DEFAULT_LIMITS: PumpLimits = {
  high: 3 * READ_PIECE,
  low: 2 * READ_PIECE,
  maxWrite: 16 * 1024,
};

/**
 * How long a widget may parse in one turn of the event loop before its next write waits
 * for the following turn (0: no limit beyond the widget's own slice of about 12 ms), and
 * the clock and the turn it is measured and continued with.
 */
export interface PumpPace {
  budget(): number;
  now(): number;
  /** Runs `fn` in a later task (not a timer, which the browser would slow down when nested). */
  nextTurn(fn: () => void): void;
}

/** A terminal the user is not working in parses at most this long per turn. */
export const BACKGROUND_TURN_MS = 4;

function nextTurnByMessage(): (fn: () => void) => void {
  if (typeof MessageChannel === 'undefined') return (fn) => setTimeout(fn, 0);
  const channel = new MessageChannel();
  const waiting: (() => void)[] = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  return (fn) => {
    waiting.push(fn);
    channel.port2.postMessage(null);
  };
}

export const UNPACED: PumpPace = { budget: () => 0, now: () => performance.now(), nextTurn: (fn) => setTimeout(fn, 0) };

/** A pace whose budget is `budget()`, continued through a message channel. */
export function pumpPace(budget: () => number): PumpPace {
  return { budget, now: () => performance.now(), nextTurn: nextTurnByMessage() };
}

export class OutputPump {
  /** Text waiting for the widget, oldest first; the first one from `offset` on. */
  private pending: string[] = [];
  private offset = 0;
  private writing = false;
  private stopped = false;
  /** When the current turn's first parsed write was reported; -1 outside a turn. */
  private turnStart = -1;
  private waitingForTurn = false;
  /** Characters handed over and not yet parsed, plus those waiting. */
  backlog = 0;
  paused = false;

  /** More than a read piece waits to be parsed: the output comes faster than it is parsed. */
  get behind(): boolean {
    return this.backlog > READ_PIECE;
  }

  constructor(
    private readonly write: (text: string, parsed: () => void) => void,
    /** Called after each parsed write (`resumed`: reading may go on again). */
    private readonly afterWrite: (resumed: boolean) => void,
    private readonly limits: PumpLimits = DEFAULT_LIMITS,
    private readonly pace: PumpPace = UNPACED,
  ) {}

  push(text: string): void {
    if (!text || this.stopped) return;
    this.backlog += text.length;
    if (this.backlog > this.limits.high) this.paused = true;
    this.pending.push(text);
    if (!this.writing && !this.waitingForTurn) this.flush();
  }

  /** Drops what waits; later callbacks do nothing. */
  stop(): void {
    this.stopped = true;
    this.pending = [];
    this.offset = 0;
  }

  /**
   * The next write: small waiting chunks joined, a large one cut into pieces of at most
   * `maxWrite` characters (never copying what stays behind).
   */
  private take(): string {
    const max = this.limits.maxWrite;
    let text = '';
    while (this.pending.length > 0 && text.length < max) {
      const head = this.pending[0];
      const room = max - text.length;
      if (head.length - this.offset <= room) {
        text += this.offset === 0 ? head : head.slice(this.offset);
        this.pending.shift();
        this.offset = 0;
      } else {
        text += head.slice(this.offset, this.offset + room);
        this.offset += room;
      }
    }
    return text;
  }

  private flush(): void {
    if (this.stopped || this.pending.length === 0) return;
    const text = this.take();
    this.writing = true;
    this.write(text, () => {
      if (this.stopped) return;
      this.writing = false;
      this.backlog -= text.length;
      const resumed = this.paused && this.backlog < this.limits.low;
      if (resumed) this.paused = false;
      this.afterWrite(resumed);
      this.next();
    });
  }

  /**
   * Hands over the next write from inside the widget's parsing turn, unless this turn has
   * used its budget: then the widget's turn ends and the next write follows in a later
   * one, so that whatever else waits on the page (another terminal's echo) runs between.
   */
  private next(): void {
    if (this.stopped || this.pending.length === 0) return;
    const budget = this.pace.budget();
    if (budget > 0) {
      const now = this.pace.now();
      if (this.turnStart < 0) {
        this.turnStart = now;
        queueMicrotask(() => (this.turnStart = -1));
      }
      if (now - this.turnStart >= budget) {
        this.waitingForTurn = true;
        this.pace.nextTurn(() => {
          this.waitingForTurn = false;
          if (!this.writing) this.flush();
        });
        return;
      }
    }
    this.flush();
  }
}
