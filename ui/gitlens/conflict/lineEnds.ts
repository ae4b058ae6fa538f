// The line ends of a conflicted file across its editing. The code editor holds a text with
// one kind of line end throughout, so a file that mixes "\r\n" and "\n" would come back
// with all of one kind. `restoreLineEnds` gives every line the user did not touch its own
// line end again: the edited lines are matched with the original's by a line diff, and a
// matched line keeps its end; a new or changed line takes the file's most common end.
import { diffArrays } from 'diff';

interface SplitText {
  lines: string[];
  /** The end of each line: "\n", "\r\n", or "" for a last line without one. */
  ends: string[];
}

export function splitWithEnds(text: string): SplitText {
  const lines: string[] = [];
  const ends: string[] = [];
  let from = 0;
  while (from < text.length) {
    const nl = text.indexOf('\n', from);
    if (nl < 0) {
      lines.push(text.slice(from));
      ends.push('');
      break;
    }
    const cr = nl > from && text[nl - 1] === '\r';
    lines.push(text.slice(from, cr ? nl - 1 : nl));
    ends.push(cr ? '\r\n' : '\n');
    from = nl + 1;
  }
  return { lines, ends };
}

/** The text's most common line end ("\n" when it has none, or as many of each). */
export function dominantLineEnd(text: string): '\n' | '\r\n' {
  let crlf = 0;
  let lf = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) {
    if (i > 0 && text[i - 1] === '\r') crlf++;
    else lf++;
  }
  return crlf > lf ? '\r\n' : '\n';
}

/** `edited` with the line ends of `original` on every line kept from it. */
export function restoreLineEnds(original: string, edited: string): string {
  const before = splitWithEnds(original);
  const after = splitWithEnds(edited);
  const fallback = dominantLineEnd(original);
  const out: string[] = [];
  const emit = (index: number, end: string | null) => {
    const own = after.ends[index];
    // A line that ends the text without a line end stays so; otherwise it ends as the
    // original's line did, or with the file's usual end.
    out.push(after.lines[index], own === '' ? '' : (end || fallback));
  };

  // The common start and end need no diff.
  let head = 0;
  const max = Math.min(before.lines.length, after.lines.length);
  while (head < max && before.lines[head] === after.lines[head]) head++;
  let tail = 0;
  while (
    tail < max - head &&
    before.lines[before.lines.length - 1 - tail] === after.lines[after.lines.length - 1 - tail]
  ) {
    tail++;
  }

  for (let i = 0; i < head; i++) emit(i, before.ends[i]);
  let oldAt = head;
  let newAt = head;
  const changes = diffArrays(before.lines.slice(head, before.lines.length - tail), after.lines.slice(head, after.lines.length - tail));
  for (const change of changes) {
    const n = change.count ?? change.value.length;
    if (change.removed) {
      oldAt += n;
    } else if (change.added) {
      for (let k = 0; k < n; k++) emit(newAt++, null);
    } else {
      for (let k = 0; k < n; k++) emit(newAt++, before.ends[oldAt++]);
    }
  }
  for (let i = 0; i < tail; i++) emit(after.lines.length - tail + i, before.ends[before.lines.length - tail + i]);
  return out.join('');
}
