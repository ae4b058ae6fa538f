// One terminal's line to its backend pseudo-terminal: the read loop (at most one
// `pty_read` outstanding, chunks through the output filter and the output pump in the
// order the backend produced them) and the ordered writes (a line ending that waits for
// its agent run to open holds back every later string of the same terminal).
//
// The backend hands over a bounded piece per read (about a frame's parsing), so a read
// that brought something is followed by the next one until the queue is empty, paced by
// the output pump: while the widget has enough to parse, reading waits for it. A terminal
// in view keeps reading as long as output comes; one out of view reads at most
// `HIDDEN_BURST` characters per read it is asked for (its timer asks every 1.5 s). A
// terminal the user is not working in parses in turns of a few milliseconds, so that the
// echo of what the user types elsewhere never waits long behind its flood.
import { invoke } from '../bridge/ipc';
import type { AttachedSession, ForegroundProcess } from '../bridge/types';
import type { TerminalHooks } from './hooks';
import { BACKGROUND_TURN_MS, DEFAULT_LIMITS, OutputPump, pumpPace, READ_PIECE } from './outputPump';
import type { TerminalScreen } from './screen';
import { TypedLine } from './typedLine';
import type { WidgetSize } from './widget';

export interface ChannelOptions {
  terminalId: string;
  hooks: Pick<TerminalHooks, 'outputFilter' | 'runStart'>;
  /** Hands text to the widget; `parsed` runs once the widget has processed it. */
  draw(text: string, parsed: () => void): void;
  /** Called after each write the widget has processed. */
  drawn(): void;
  /** The terminal's screen now (what a run start reads the prompt from), if it has one. */
  screen?(): TerminalScreen | null;
  /** Whether the terminal is in view (it then reads on until its queue is empty). */
  visible?(): boolean;
  /** Whether the user works in another terminal (this one then parses in short turns). */
  background?(): boolean;
}

/**
 * How long a line ending in an agent terminal waits at most for the echo of the keys typed
 * before it (the agent draws them into its input line, where the run start reads the
 * prompt), and how long the screen must then stay unchanged.
 */
export const ECHO_WAIT_MS = 300;
export const ECHO_QUIET_MS = 40;

/**
 * A read at least this long was (nearly) all that a read may hand over (`READ_PIECE` bytes
 * of whole characters, each up to four bytes): more output waits in the backend.
 */
export const FULL_READ = READ_PIECE / 4;

/** What a terminal out of view reads at most per read asked for (what the backend holds). */
export const HIDDEN_BURST = 4 * 1024 * 1024;

/**
 * How long output that came before its turn waits for the pieces the backend took before
 * it; a piece that never comes (a notice sent while no page listened) is then skipped.
 */
export const GAP_WAIT_MS = 1000;

export class SessionChannel {
  private closed = false;
  /** Writes not yet done, and when the last one was done / the widget last drew output. */
  private writing = 0;
  private lastWritten = 0;
  private lastDrawn = 0;
  private reading = false;
  private readAgain = false;
  /** Reads in a row that brought at least `FULL_READ` characters. */
  private fullReads = 0;
  /** Characters an out-of-view terminal may still read before it waits for the next ask. */
  private burst = 0;
  /** Strings that wait behind a line ending whose agent run is being opened. */
  private queued = 0;
  private chain: Promise<void> = Promise.resolve();
  private readonly output: OutputPump;
  /** The number of the next piece of output to draw, and pieces that came before their turn. */
  private nextSeq = 0;
  private readonly early = new Map<number, string>();
  /** What the user has typed since the last line ending (the prompt a line ending sends). */
  private readonly typed = new TypedLine();
  private gapTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly ptyId: number,
    private readonly options: ChannelOptions,
  ) {
    this.output = new OutputPump(
      options.draw,
      (resumed) => {
        if (resumed) void this.readPiece();
        this.lastDrawn = performance.now();
        options.drawn();
      },
      DEFAULT_LIMITS,
      pumpPace(() => (options.background?.() ? BACKGROUND_TURN_MS : 0)),
    );
  }

  /**
   * Starts a pseudo-terminal in `cwd` (none: the backend's default folder) at `size` (when
   * known), tagged with the terminal's id so that a later page finds it again.
   */
  static create(cwd: string | null, terminalId: string, size: WidgetSize | null = null): Promise<number> {
    return invoke('pty_create', size ? { cwd, terminalId, rows: size.rows, cols: size.cols } : { cwd, terminalId });
  }

  /**
   * The pseudo-terminal the backend kept for a terminal across a page reload, with its
   * screen as it is, when it runs in `cwd`; one in another folder is closed (its folder
   * changed meanwhile). Null when there is none.
   */
  static async attach(terminalId: string, cwd: string | null): Promise<AttachedSession | null> {
    const kept = await invoke('pty_attach', { terminalId }).catch(() => null);
    if (!kept) return null;
    if (kept.cwd === cwd) return kept;
    SessionChannel.discard(kept.id);
    return null;
  }

  /** Closes a pseudo-terminal that never got a channel (its record went away meanwhile). */
  static discard(ptyId: number): void {
    void invoke('pty_close', { id: ptyId }).catch(() => {});
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /**
   * Whether output comes faster than the widget takes it in (a flood in progress): the last
   * reads each brought (nearly) all a read may hand over, so more waits in the backend, or
   * more than a read's worth waits to be parsed. One large read (a full-screen redraw) is
   * not a flood.
   */
  get behind(): boolean {
    return this.fullReads >= 2 || this.output.behind;
  }

  /**
   * Reads what the backend holds and draws it, piece after piece; a read asked while one
   * runs is done after it.
   */
  read(): Promise<void> {
    this.burst = HIDDEN_BURST;
    return this.readPiece();
  }

  private async readPiece(): Promise<void> {
    if (this.closed) return;
    if (this.reading) {
      this.readAgain = true;
      return;
    }
    if (this.output.paused) return;
    this.reading = true;
    try {
      const { seq, data: text } = await invoke('pty_read', { id: this.ptyId });
      this.fullReads = text.length >= FULL_READ ? this.fullReads + 1 : 0;
      if (text && !this.closed) {
        this.accept(seq, text);
        // More may wait behind this piece: read on (once the pump wants more).
        this.burst -= text.length;
        if (this.burst > 0 || (this.options.visible?.() ?? true)) this.readAgain = true;
      }
    } catch {
      // a failed read changes nothing; the next tick tries again
    } finally {
      this.reading = false;
      if (this.readAgain && !this.output.paused && !this.closed) {
        this.readAgain = false;
        void this.readPiece();
      }
    }
  }

  /** Output the backend sent with its notice, numbered as reads are. */
  receive(seq: number, text: string): void {
    this.accept(seq, text);
  }

  /**
   * Passes numbered output on in the order the backend took it: a notice may arrive before
   * the answer to a read taken earlier (they travel by different ways), so a piece that
   * comes before its turn waits for the ones before it.
   */
  private accept(seq: number, text: string): void {
    if (this.closed || !text || seq < this.nextSeq) return;
    if (seq > this.nextSeq) {
      this.early.set(seq, text);
      this.gapTimer ??= setTimeout(() => this.skipGap(), GAP_WAIT_MS);
      return;
    }
    this.pass(text);
    for (let next = this.early.get(this.nextSeq); next !== undefined; next = this.early.get(this.nextSeq)) {
      this.early.delete(this.nextSeq);
      this.pass(next);
    }
    if (this.early.size === 0 && this.gapTimer) {
      clearTimeout(this.gapTimer);
      this.gapTimer = null;
    }
  }

  private pass(text: string): void {
    this.nextSeq++;
    this.output.push(this.options.hooks.outputFilter(this.options.terminalId, text));
  }

  /** The pieces before the earliest waiting one never came: go on from it. */
  private skipGap(): void {
    this.gapTimer = null;
    if (this.closed || this.early.size === 0) return;
    const first = Math.min(...this.early.keys());
    this.nextSeq = first;
    const text = this.early.get(first)!;
    this.early.delete(first);
    this.accept(first, text);
  }

  /** Text for the widget only (nothing reaches the shell), behind output still waiting. */
  display(text: string): void {
    this.output.push(text);
  }

  /**
   * Sends a string the widget emitted. With `runStart` (a line ending in an agent
   * terminal) the agent run opens first, given the line as typed; later strings wait behind
   * it. Where the keys alone do not tell the line (history, cursor moves), the run start
   * reads it on the screen once the echo of the keys is drawn. Errors are ignored.
   */
  send(data: string, runStart: boolean): void {
    const line = this.typed.feed(data);
    if (!runStart && this.queued === 0) {
      void this.write(data).catch(() => {});
      return;
    }
    this.queued++;
    this.chain = this.chain.then(async () => {
      if (runStart) {
        const typed = line?.text ?? null;
        try {
          if (this.options.screen && typed === null) await this.echoDrawn();
          await this.options.hooks.runStart(this.options.terminalId, this.options.screen?.() ?? null, typed);
        } catch {
          // the line is sent whether or not the run could be opened
        }
      }
      if (!this.closed) void this.write(data).catch(() => {});
      this.queued--;
    });
  }

  /** Types a command line (with "\n") in order behind waiting strings; settles with the write. */
  typeLine(line: string): Promise<void> {
    if (this.queued === 0) return this.write(`${line}\n`).then(() => {});
    this.queued++;
    return new Promise<void>((resolve, reject) => {
      this.chain = this.chain.then(() => {
        this.write(`${line}\n`).then(() => resolve(), reject);
        this.queued--;
      });
    });
  }

  /** What runs in the terminal's foreground now (`null`: the shell; undefined: unknown). */
  foreground(): Promise<ForegroundProcess | null | undefined> {
    return invoke('pty_foreground', { id: this.ptyId }).catch(() => undefined);
  }

  /** Tells the backend the widget's size; errors are ignored. */
  resize(rows: number, cols: number): void {
    void invoke('pty_resize', { id: this.ptyId, rows, cols }).catch(() => {});
  }

  /** Drops waiting output and closes the pseudo-terminal (errors ignored); once only. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    if (this.gapTimer) clearTimeout(this.gapTimer);
    this.gapTimer = null;
    this.early.clear();
    this.output.stop();
    void invoke('pty_close', { id: this.ptyId }).catch(() => {});
  }

  private write(data: string): Promise<null> {
    this.writing++;
    return invoke('pty_write', { id: this.ptyId, data }).finally(() => {
      this.writing--;
      this.lastWritten = performance.now();
    });
  }

  /**
   * Waits until the keys sent so far are written and output drawn after them has been
   * followed by a quiet moment (their echo is on the screen), at most `ECHO_WAIT_MS`.
   */
  private async echoDrawn(): Promise<void> {
    const start = performance.now();
    for (;;) {
      const now = performance.now();
      if (this.closed || now - start >= ECHO_WAIT_MS) return;
      if (this.writing === 0 && this.lastDrawn > this.lastWritten && now - this.lastDrawn >= ECHO_QUIET_MS) return;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }
}
