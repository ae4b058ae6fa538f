// What the user typed into a terminal since the last line ending, read from the keys sent
// (not from the screen, whose echo may come late): printable characters, pastes, erasing
// keys. A key whose effect on the line cannot be known here (a cursor move, history, a
// completion) makes the line uncertain until the next line ending.

export interface TypedText {
  /** The line as typed; null when it cannot be known from the keys alone. */
  text: string | null;
}

const PASTE_START = '\x1b[200~';
const PASTE_END = '\x1b[201~';

export class TypedLine {
  private text = '';
  private certain = true;
  private pasting = false;

  /**
   * Takes one string the terminal sends; returns the last line it ended (with "\r"), or
   * undefined when it ends none.
   */
  feed(data: string): TypedText | undefined {
    let ended: TypedText | undefined;
    let i = 0;
    while (i < data.length) {
      if (this.pasting) {
        const end = data.indexOf(PASTE_END, i);
        const piece = end < 0 ? data.slice(i) : data.slice(i, end);
        this.text += piece.replace(/\r\n?/g, '\n');
        if (end < 0) break;
        this.pasting = false;
        i = end + PASTE_END.length;
        continue;
      }
      if (data.startsWith(PASTE_START, i)) {
        this.pasting = true;
        i += PASTE_START.length;
        continue;
      }
      const c = data[i];
      if (c === '\r') {
        ended = { text: this.certain ? this.text.trim() : null };
        this.text = '';
        this.certain = true;
        i++;
        continue;
      }
      if (c === '\x1b') {
        // Alt+Enter adds a line break in the agents' input lines; any other sequence moves the
        // cursor or recalls history.
        if (data[i + 1] === '\r') {
          this.text += '\n';
          i += 2;
          continue;
        }
        this.certain = false;
        i = skipSequence(data, i);
        continue;
      }
      if (c === '\x7f' || c === '\b') this.text = Array.from(this.text).slice(0, -1).join('');
      else if (c === '\x15' || c === '\x03') this.text = '';
      else if (c === '\x17') this.text = this.text.replace(/\S+\s*$/, '');
      else if (c === '\n') this.text += '\n';
      else if (c < ' ') this.certain = false;
      else this.text += c;
      i++;
    }
    return ended;
  }
}

/** The index after the escape sequence at `i` (CSI, SS3, or ESC and one character). */
function skipSequence(data: string, i: number): number {
  const next = data[i + 1];
  if (next === '[') {
    let j = i + 2;
    while (j < data.length && !(data[j] >= '@' && data[j] <= '~')) j++;
    return j + 1;
  }
  if (next === 'O') return i + 3;
  return i + 2;
}
