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

// The marks are above one read (the backend hands over at most 4 MiB), so the next read
// travels while the widget parses the last one. The widget parses a write in one go and
// redraws between writes, so in a flood large writes mean fewer redraws per megabyte
// (measured: 1 MiB writes 6 MB/s, 4 MiB writes 13 MB/s); a lone echo is written at once.
export const DEFAULT_LIMITS: PumpLimits = {
  high: 8 * 1024 * 1024,
  low: 4 * 1024 * 1024,
  maxWrite: 4 * 1024 * 1024,
};

export class OutputPump {
  private pending: string[] = [];
  private pendingLength = 0;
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
    this.pendingLength += text.length;
    if (!this.writing) this.flush();
  }

  /** Drops what waits; later callbacks do nothing. */
  stop(): void {
    this.stopped = true;
    this.pending = [];
    this.pendingLength = 0;
  }

  private flush(): void {
    if (this.stopped || this.pending.length === 0) return;
    let text: string;
    if (this.pendingLength <= this.limits.maxWrite) {
      text = this.pending.length === 1 ? this.pending[0] : this.pending.join('');
      this.pending = [];
    } else {
      const all = this.pending.join('');
      text = all.slice(0, this.limits.maxWrite);
      this.pending = [all.slice(this.limits.maxWrite)];
    }
    this.pendingLength -= text.length;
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
