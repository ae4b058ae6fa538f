// Test doubles for the terminal pieces: a widget that keeps its text as lines (xterm.js
// needs a real browser), and pseudo-terminals behind a fake backend whose reads a test
// answers by hand.
import type { FakeBackend } from '../stores/fakeBackend.testutil';
import type { BufferRows } from './scrollback';
import type { TerminalScreen } from './screen';
import type { Widget, WidgetFactory, WidgetSize } from './widget';

export class FakeWidget implements Widget {
  isDisposed = false;
  hasWebgl = false;
  paced = false;
  behind: () => boolean = () => false;
  setPaced(paced: boolean): void {
    this.paced = paced;
  }
  host: HTMLElement | null = null;
  size: WidgetSize | null = { cols: 80, rows: 24 };
  fontSize: number;
  focused = 0;
  palettes = 0;
  /** What was written, as one text. */
  written = '';
  private input: ((data: string) => void) | null = null;
  private parsed: (() => void)[] = [];

  constructor(fontSize: number) {
    this.fontSize = fontSize;
  }

  get cursorAfterText(): boolean {
    return this.written !== '' && !this.written.endsWith('\n');
  }

  open(host: HTMLElement): void {
    host.replaceChildren();
    this.host = host;
  }
  onInput(cb: (data: string) => void): void {
    this.input = cb;
  }
  /** Writes are processed at once. */
  write(text: string, parsed?: () => void): void {
    this.written += text;
    parsed?.();
    for (const cb of this.parsed) cb();
  }
  applyPalette(): void {
    this.palettes++;
  }
  fit(): WidgetSize | null {
    return this.size;
  }
  measureRoom(): { width: number; height: number } | null {
    return this.size ? { width: this.size.cols, height: this.size.rows } : null;
  }
  sizeFor(room: { width: number; height: number } | null): WidgetSize | null {
    return room ? { cols: room.width, rows: room.height } : null;
  }
  /** Sizes taken by hand (a kept screen's size), in order. */
  resized: WidgetSize[] = [];
  resizeTo(size: WidgetSize | null): WidgetSize | null {
    if (size) this.resized.push(size);
    return size ?? this.size;
  }
  setFontSize(size: number): void {
    this.fontSize = size;
  }
  focus(): void {
    this.focused++;
  }
  clearDrawing(): void {}
  bufferText(): string {
    return this.written
      .replace(/\r/g, '')
      .split('\n')
      .map((l) => `${l.trimEnd()}\n`)
      .join('');
  }
  bufferRows(): BufferRows {
    const rows = this.bufferText().split('\n').slice(0, -1);
    return { length: rows.length, row: (i) => rows[i] };
  }
  /** The last `rows` lines of the text (no cursor moves), no title. */
  screen(visible: boolean): TerminalScreen {
    const all = this.bufferText().split('\n').slice(0, -1);
    const lines = all.slice(-(this.size?.rows ?? 24));
    return { lines, title: '', visible, typedText: (row) => lines[row] ?? '' };
  }
  cursorLine(): string {
    return this.written.split('\n').at(-1) ?? '';
  }
  onParsed(cb: () => void): () => void {
    this.parsed.push(cb);
    return () => (this.parsed = this.parsed.filter((c) => c !== cb));
  }
  onRender(): () => void {
    return () => {};
  }
  geometry() {
    return { cols: this.size?.cols ?? 0, rows: this.size?.rows ?? 0, scrollback: 5000, fontSize: this.fontSize };
  }
  attachWebgl(): void {
    this.hasWebgl = true;
  }
  detachWebgl(): void {
    this.hasWebgl = false;
  }
  dispose(): void {
    this.isDisposed = true;
  }

  /** A string the user typed (or pasted) into the widget. */
  type(data: string): void {
    this.input?.(data);
  }
}

/** A widget factory that remembers every widget it made. */
export function fakeWidgets(): { factory: WidgetFactory; made: FakeWidget[] } {
  const made: FakeWidget[] = [];
  return {
    made,
    factory: (fontSize) => {
      const w = new FakeWidget(fontSize);
      made.push(w);
      return w;
    },
  };
}

export interface FakePty {
  id: number;
  cwd: string | null;
  /** The size it was created at, when the page gave one. */
  created: WidgetSize | null;
  closed: boolean;
  /** Everything written to it, in order. */
  input: string[];
  /** Output waiting to be read. */
  output: string;
  /** The number the next read with output gets. */
  seq: number;
  sizes: WidgetSize[];
}

/**
 * Pseudo-terminals on a fake backend: `pty_create` makes one (ids from 0), `pty_read` hands
 * over its waiting output, `pty_write`, `pty_resize` and `pty_close` are recorded.
 */
export function fakePtys(fb: FakeBackend): FakePty[] {
  const ptys: FakePty[] = [];
  fb.on('pty_create', ({ cwd, rows, cols }) => {
    const created = rows !== undefined && rows !== null && cols !== undefined && cols !== null ? { rows, cols } : null;
    const pty: FakePty = { id: ptys.length, cwd: cwd ?? null, created, closed: false, input: [], output: '', seq: 0, sizes: [] };
    ptys.push(pty);
    return pty.id;
  });
  fb.on('pty_read', ({ id }) => {
    const pty = ptys[id];
    const data = pty.output;
    pty.output = '';
    return { seq: data ? pty.seq++ : 0, data };
  });
  fb.on('pty_write', ({ id, data }) => {
    ptys[id].input.push(data);
    return null;
  });
  fb.on('pty_resize', ({ id, rows, cols }) => {
    ptys[id].sizes.push({ rows, cols });
    return null;
  });
  fb.on('pty_close', ({ id }) => {
    ptys[id].closed = true;
    return null;
  });
  return ptys;
}
