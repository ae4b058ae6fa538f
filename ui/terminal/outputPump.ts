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

// The backend hands over at most 128 KiB per read. Reading pauses once more than about
// one and a half such pieces wait, so the next read travels while the widget parses the
// last one, and the page never holds more than a few pieces (the rest waits in the
// backend, bounded there). The widget checks its time budget (about 12 ms, after which it
// yields to the event loop) only between two writes, so a write is kept small: a flood is
// then worked through in slices of about 12 ms, and a keystroke in another terminal, its
// echo and every redraw wait at most about one slice instead of a whole read's parse. The
// next piece is handed over from the previous one's parsed callback, which runs inside the
// widget's slice, so the widget is never left waiting for work and many small writes cost
// no more than a few large ones.
export const READ_PIECE = 128 * 1024;
export const DEFAULT_LIMITS: PumpLimits = {
  high: READ_PIECE + READ_PIECE / 2,
  low: READ_PIECE,
  maxWrite: 16 * 1024,
};

export class OutputPump {
  /** Text waiting for the widget, oldest first; the first one from `offset` on. */
  private pending: string[] = [];
  private offset = 0;
  private writing = false;
  private stopped = false;
  /** Characters handed over and not yet parsed, plus those waiting. */
  backlog = 0;
  paused = false;

  constructor(
    private readonly write: (text: string, parsed: () => void) => void,
    /** Called after each parsed write (`resumed`: reading may go on again). */
    private readonly afterWrite: (resumed: boolean) => void,
    private readonly limits: PumpLimits = DEFAULT_LIMITS,
  ) {}

  push(text: string): void {
    if (!text || this.stopped) return;
    this.backlog += text.length;
    if (this.backlog > this.limits.high) this.paused = true;
    this.pending.push(text);
    if (!this.writing) this.flush();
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
      this.flush();
    });
  }
}
