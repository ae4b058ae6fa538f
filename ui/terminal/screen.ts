// A terminal's screen as its widget holds it: the visible rows of the active buffer with
// every cursor move, overwrite and erase already applied (a program that redraws only the
// cells that changed, or writes blanks as cursor moves, still reads as whole lines), and
// the title the program set last (OSC 0 or 2). Works over xterm.js and its headless build
// alike (the buffer interfaces are the same).

/** What the screen reader uses of an xterm.js cell. */
interface CellLike {
  getChars(): string;
  getWidth(): number;
  isDim(): number;
  isInverse(): number;
}

interface LineLike {
  translateToString(trimRight?: boolean): string;
  getCell(x: number): CellLike | undefined;
  readonly length: number;
}

interface BufferLike {
  readonly baseY: number;
  getLine(y: number): LineLike | undefined;
}

/** What the screen reader uses of an xterm.js terminal. */
export interface ScreenSource {
  readonly rows: number;
  readonly buffer: { readonly active: BufferLike };
}

export interface TerminalScreen {
  /** The rows of the screen, top to bottom, trailing blanks trimmed (read when taken). */
  readonly lines: readonly string[];
  /** The title the program set last, '' when none. */
  readonly title: string;
  /**
   * The terminal is in the selected workspace: its output is read as soon as it arrives.
   * A hidden terminal's output is read only every 1.5 s and waits in the backend meanwhile.
   */
  readonly visible: boolean;
  /**
   * What the user typed on row `row` as it stands now: the row without its dim cells (a
   * program's placeholder hint) and without a reverse-video cell that stands just before
   * a dim one (the program's own cursor drawn over its hint). Trailing blanks trimmed.
   */
  typedText(row: number): string;
}

/**
 * The screen of `term`. Its rows are read on first use (a terminal whose screen nobody
 * judges costs nothing), so use it at once, before the terminal parses more output.
 */
export function readScreen(term: ScreenSource, title: string, visible: boolean): TerminalScreen {
  let lines: string[] | null = null;
  return {
    get lines() {
      if (lines === null) {
        const buffer = term.buffer.active;
        lines = [];
        for (let y = 0; y < term.rows; y++) lines.push(buffer.getLine(buffer.baseY + y)?.translateToString(true) ?? '');
      }
      return lines;
    },
    title,
    visible,
    typedText(row) {
      const line = term.buffer.active.getLine(term.buffer.active.baseY + row);
      if (!line) return '';
      let text = '';
      for (let x = 0; x < line.length; x++) {
        const cell = line.getCell(x);
        if (!cell || cell.getWidth() === 0 || cell.isDim()) continue;
        if (cell.isInverse() && line.getCell(x + 1)?.isDim()) continue;
        text += cell.getChars() || ' ';
      }
      return text.trimEnd();
    },
  };
}
