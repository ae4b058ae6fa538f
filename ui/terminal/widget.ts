// One terminal widget: xterm.js fitted to its host (./fitting), the theme palette, the font
// size and the WebGL renderer (with xterm.js's own renderer as fallback), its scroll area
// brought up to date once per frame (./viewportSync), its selection redrawn only when there
// is one to draw or take away (./selectionRedraw), its glyph widths shared with the other
// terminals (./sharedWidths), and its drawing paced while the user works in another
// terminal (./renderPacing). It knows nothing of the backend: the session channel feeds it
// and the registry tells the backend its size.
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { WebglAddon } from '@xterm/addon-webgl';
import { Terminal } from '@xterm/xterm';
import { fittingSize, measureRoom, SCROLL_BAR_WIDTH, type Room } from './fitting';
import { terminalFontFamily } from './fonts';
import { currentRenderer } from './rendererChoice';
import type { BufferRows } from './scrollback';
import { readScreen, type TerminalScreen } from './screen';
import { drawInterval, paceRendering } from './renderPacing';
import { skipEmptySelectionRedraws } from './selectionRedraw';
import { shareGlyphWidths } from './sharedWidths';
import { syncViewportPerFrame } from './viewportSync';
import { getThemePreset, TERMINAL_MIN_CONTRAST, TERMINAL_WIDGET_OPTIONS, toTerminalTheme } from '../theme/themes';

// A face without ligatures first, then the fallbacks for symbols, scripts and emoji (./fonts).
export const FONT_FAMILY = terminalFontFamily(typeof navigator === 'undefined' ? '' : navigator.language);

export interface WidgetSize {
  cols: number;
  rows: number;
}

export interface WidgetGeometry extends WidgetSize {
  scrollback: number;
  fontSize: number;
}

/** What the registry, the scrollback keeper and the automation handle use of a widget. */
export interface Widget {
  readonly isDisposed: boolean;
  readonly hasWebgl: boolean;
  readonly cursorAfterText: boolean;
  open(host: HTMLElement): void;
  onInput(cb: (data: string) => void): void;
  /** Feeds a string in as the keyboard does (the widget emits it as input). */
  type(data: string): void;
  write(text: string, parsed?: () => void): void;
  applyPalette(): void;
  fit(): WidgetSize | null;
  /** The room its host gives it (reads the layout); null while it is not laid out. */
  measureRoom(): Room | null;
  /** The size that fits `room` with its cells as they are now (reads no layout). */
  sizeFor(room: Room | null): WidgetSize | null;
  /** Takes `size` (when given); returns the size as `fit` does. */
  resizeTo(size: WidgetSize | null): WidgetSize | null;
  /** A new font size, not yet fitted; the next drawing pass is not held back by pacing. */
  setFontSize(size: number): void;
  /** Takes the drawn rows away until the next drawing pass. */
  clearDrawing(): void;
  focus(): void;
  bufferText(): string;
  /** The active buffer row by row, for reading only part of it. */
  bufferRows(): BufferRows;
  /** The screen as it stands now (`visible`: the terminal's pane is in view). */
  screen(visible: boolean): TerminalScreen;
  cursorLine(back?: number): string;
  onParsed(cb: () => void): () => void;
  /** Calls `cb` each time the widget has drawn rows; returns the unsubscribe. */
  onRender(cb: () => void): () => void;
  geometry(): WidgetGeometry;
  attachWebgl(): void;
  detachWebgl(): void;
  /** Drawn at most every `BACKGROUND_FRAME_MS` (a terminal the user is not working in). */
  setPaced(paced: boolean): void;
  readonly paced: boolean;
  /** Asked at each frame: while true, drawn at most every `BEHIND_FRAME_MS`. */
  behind: () => boolean;
  dispose(): void;
}

/**
 * The Linux terminal convention beside the widget's own keys: Ctrl+Shift+C copies the
 * selection, Ctrl+Shift+V pastes. Compared by the physical key, so the layout's letter
 * and Caps Lock do not matter.
 */
export function clipboardShortcut(
  e: Pick<KeyboardEvent, 'type' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey' | 'code'>,
): 'copy' | 'paste' | null {
  if (!e.ctrlKey || !e.shiftKey || e.altKey || e.metaKey) return null;
  if (e.code === 'KeyC') return 'copy';
  if (e.code === 'KeyV') return 'paste';
  return null;
}

export type WidgetFactory = (fontSize: number, themeId: () => string) => Widget;

/**
 * A new font size for several widgets at once, fitted; returns each one's size as `fit`
 * does. The work is done in rounds over all of them, not widget by widget: each change of a
 * widget's font rewrites its style sheets, and each reading of the layout after that lays
 * out the whole page again. So the hosts' rooms are read first, while the layout is still
 * clean (a font change does not change them); the drawn rows are taken away (a layout
 * forced meanwhile then finds empty panes; they are drawn again in the next frame); every
 * font changes; and the sizes follow from the rooms without reading the layout again.
 */
export function setFontSizes(widgets: readonly Widget[], size: number): (WidgetSize | null)[] {
  const rooms = widgets.map((w) => w.measureRoom());
  for (const w of widgets) w.clearDrawing();
  for (const w of widgets) w.setFontSize(size);
  return widgets.map((w, i) => w.resizeTo(w.sizeFor(rooms[i])));
}

export const createTerminalWidget: WidgetFactory = (fontSize, themeId) => new TerminalWidget(fontSize, themeId);

async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // no asynchronous clipboard: copy through a selected text field
  }
  const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const field = document.createElement('textarea');
  field.value = text;
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.appendChild(field);
  field.select();
  document.execCommand('copy');
  field.remove();
  active?.focus();
}

async function pasteInto(term: Terminal): Promise<void> {
  try {
    const text = await navigator.clipboard.readText();
    if (text) term.paste(text);
    return;
  } catch {
    // no asynchronous clipboard: the widget's own paste handling takes the clipboard
  }
  term.focus();
  document.execCommand('paste');
}

export class TerminalWidget implements Widget {
  readonly term: Terminal;
  private webgl: WebglAddon | null = null;
  private disposed = false;
  /** The title the program set last (OSC 0/2). */
  private title = '';
  paced = false;
  /** The next drawing pass is not held back by the pacing (the whole screen changed). */
  private drawUnpaced = false;
  /** Whether its output comes faster than it is parsed (set by whoever feeds it). */
  behind: () => boolean = () => false;

  /** `themeId` is asked each time the palette is applied (it follows the settings). */
  constructor(
    fontSize: number,
    private readonly themeId: () => string,
  ) {
    this.term = new Terminal({
      ...TERMINAL_WIDGET_OPTIONS,
      fontFamily: FONT_FAMILY,
      fontSize,
      theme: toTerminalTheme(getThemePreset(themeId()).terminalPalette),
      allowProposedApi: true,
    });
    // Character widths as today's programs count them (glibc's wcwidth): an emoji takes two
    // cells, so the one after it is not drawn over.
    this.term.loadAddon(new Unicode11Addon());
    this.term.unicode.activeVersion = '11';
    this.term.onTitleChange((title) => {
      this.title = title;
    });
    this.term.attachCustomKeyEventHandler((e) => this.clipboardKey(e));
  }

  /** Handles Ctrl+Shift+C and Ctrl+Shift+V; false keeps the key from the shell. */
  private clipboardKey(e: KeyboardEvent): boolean {
    const action = clipboardShortcut(e);
    if (!action) return true;
    e.preventDefault();
    if (e.type !== 'keydown') return false;
    if (action === 'copy') {
      if (this.term.hasSelection()) void copyText(this.term.getSelection());
    } else {
      void pasteInto(this.term);
    }
    return false;
  }

  get isDisposed(): boolean {
    return this.disposed;
  }

  get hasWebgl(): boolean {
    return this.webgl !== null;
  }

  /** Empties the host element and opens the widget in it. */
  open(host: HTMLElement): void {
    host.replaceChildren();
    this.term.open(host);
    syncViewportPerFrame(this.term);
    skipEmptySelectionRedraws(this.term);
    shareGlyphWidths(this.term);
    paceRendering(this.term, () => {
      if (!this.drawUnpaced) return drawInterval(this.paced, this.behind());
      this.drawUnpaced = false;
      return 0;
    });
  }

  setPaced(paced: boolean): void {
    this.paced = paced;
  }

  /** Every string the widget emits: keystrokes, pasted text, replies to terminal queries. */
  onInput(cb: (data: string) => void): void {
    this.term.onData(cb);
  }

  /** A string typed by the user: emitted as input, and the widget's next output parse is
   *  not deferred (as for a real keystroke). */
  type(data: string): void {
    this.term.input(data, true);
  }

  /** Writes text; `parsed` runs once the widget has processed it. */
  write(text: string, parsed?: () => void): void {
    this.term.write(text, parsed);
  }

  /** The minimum text contrast, the selected theme's 21 colours, all rows redrawn. */
  applyPalette(): void {
    this.term.options.minimumContrastRatio = TERMINAL_MIN_CONTRAST;
    this.term.options.theme = toTerminalTheme(getThemePreset(this.themeId()).terminalPalette);
    this.redraw();
  }

  redraw(): void {
    this.term.refresh(0, this.term.rows - 1);
  }

  /** Fits the widget to its host; the size when both counts are non-zero, else null. */
  fit(): WidgetSize | null {
    return this.resizeTo(this.sizeFor(this.measureRoom()));
  }

  measureRoom(): Room | null {
    return measureRoom(this.term.element);
  }

  sizeFor(room: Room | null): WidgetSize | null {
    // The renderer's cell size: known once it has measured the font (xterm.js's own member,
    // which its fit addon reads too).
    const cell = (this.term as unknown as { _core?: { _renderService?: { dimensions?: { css: { cell: { width: number; height: number } } } } } })
      ._core?._renderService?.dimensions?.css.cell;
    if (!room || !cell) return null;
    const { scrollback, overviewRuler } = this.term.options;
    return fittingSize(room, cell, scrollback === 0 ? 0 : overviewRuler?.width || SCROLL_BAR_WIDTH);
  }

  resizeTo(size: WidgetSize | null): WidgetSize | null {
    if (size && (size.cols !== this.term.cols || size.rows !== this.term.rows)) {
      // New columns rewrap the text, and the selection's cells would then hold other text:
      // it goes, as xterm.js itself drops it when the rows change.
      if (size.cols !== this.term.cols) this.term.clearSelection();
      // The rows drawn at the old size go first (they are drawn again in the next frame).
      this.clearDrawing();
      this.term.resize(size.cols, size.rows);
    }
    const { cols, rows } = this.term;
    return cols > 0 && rows > 0 ? { cols, rows } : null;
  }

  /** Empties the rows the renderer has drawn (xterm.js's own step before a resize). */
  clearDrawing(): void {
    (this.term as unknown as { _core?: { _renderService?: { clear?(): void } } })._core?._renderService?.clear?.();
  }

  /**
   * A new font size (fitted by whoever calls it). The rows are drawn in the next frame, paced
   * or not, so that every terminal shows the new size in the same frame.
   */
  setFontSize(size: number): void {
    if (this.term.options.fontSize === size) return;
    this.drawUnpaced = true;
    this.term.options.fontSize = size;
  }

  focus(): void {
    this.term.focus();
  }

  /** Whether the cursor stands after text on its line (the shell's prompt, say). */
  get cursorAfterText(): boolean {
    return this.term.buffer.active.cursorX > 0;
  }

  /** The whole active buffer (scrollback and screen), each line trimmed and ended by "\n". */
  bufferText(): string {
    const rows = this.bufferRows();
    let text = '';
    for (let i = 0; i < rows.length; i++) text += `${rows.row(i)}\n`;
    return text;
  }

  bufferRows(): BufferRows {
    const buffer = this.term.buffer.active;
    return { length: buffer.length, row: (i) => buffer.getLine(i)?.translateToString(true) ?? '' };
  }

  screen(visible: boolean): TerminalScreen {
    return readScreen(this.term, this.title, visible);
  }

  /** The text of the line `back` rows above the cursor's line. */
  cursorLine(back = 0): string {
    const buffer = this.term.buffer.active;
    return buffer.getLine(buffer.baseY + buffer.cursorY - back)?.translateToString(true) ?? '';
  }

  /** Calls `cb` each time the widget has parsed a write; returns the unsubscribe. */
  onParsed(cb: () => void): () => void {
    const sub = this.term.onWriteParsed(cb);
    return () => sub.dispose();
  }

  onRender(cb: () => void): () => void {
    const sub = this.term.onRender(cb);
    return () => sub.dispose();
  }

  geometry(): WidgetGeometry {
    const { cols, rows, options } = this.term;
    return { cols, rows, scrollback: options.scrollback ?? 0, fontSize: options.fontSize ?? 0 };
  }

  /**
   * Draws with WebGL where that renderer was chosen. A context that is lost drops the
   * addon and the widget goes on with its own renderer.
   */
  attachWebgl(): void {
    if (currentRenderer() !== 'webgl' || this.disposed || this.webgl) return;
    try {
      this.applyPalette();
      // Keeping the drawing buffer makes WebKitGTK show each frame when it is drawn
      // instead of one frame late.
      const addon = new WebglAddon(true);
      addon.onContextLoss(() => {
        if (this.webgl === addon) this.webgl = null;
        try {
          addon.dispose();
        } catch {
          // already gone
        }
        this.applyPalette();
      });
      this.term.loadAddon(addon);
      this.webgl = addon;
      this.redraw();
    } catch (error) {
      this.webgl = null;
      console.warn('WebGL terminal renderer unavailable, using xterm fallback renderer.', error);
    }
  }

  /** Back to xterm.js's own renderer (hidden terminals hold no graphics context). */
  detachWebgl(): void {
    if (!this.webgl) return;
    try {
      this.webgl.dispose();
    } catch {
      // ignore
    }
    this.webgl = null;
    this.redraw();
  }

  /** Disposes the WebGL addon, then the widget; once only, errors ignored. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    try {
      this.webgl?.dispose();
    } catch {
      // ignore
    }
    this.webgl = null;
    try {
      this.term.dispose();
    } catch {
      // ignore
    }
  }
}
