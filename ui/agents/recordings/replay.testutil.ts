// Replays a recording of a real agent program (NAME.raw with NAME.events.jsonl, see the
// README beside this file) through a real xterm.js terminal of the recording's size, for
// page tests of what the agents' screens say.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Terminal } from '@xterm/headless';
import { readScreen, type TerminalScreen } from '../../terminal/screen';

export interface RecordingEvent {
  /** Seconds from the start of the recording. */
  t: number;
  /** Output chunk ("out": `off` and `len` into the raw bytes), keys typed ("in"), or a reply. */
  dir?: 'out' | 'in' | 'reply';
  off?: number;
  len?: number;
  data?: string;
  /** A named screen snapshot. */
  snap?: string;
}

export interface Recording {
  name: string;
  raw: Uint8Array;
  events: RecordingEvent[];
}

export const RECORDING_COLS = 120;
export const RECORDING_ROWS = 40;

const HERE = dirname(fileURLToPath(import.meta.url));

export function loadRecording(name: string): Recording {
  const raw = new Uint8Array(readFileSync(join(HERE, `${name}.raw`)));
  const events = readFileSync(join(HERE, `${name}.events.jsonl`), 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line) as RecordingEvent)
    .filter((e) => typeof e.t === 'number');
  return { name, raw, events };
}

/** A headless xterm.js terminal that yields the same screen as the page's widget. */
export class HeadlessTerminal {
  readonly term = new Terminal({ cols: RECORDING_COLS, rows: RECORDING_ROWS, allowProposedApi: true, scrollback: 1000 });
  title = '';
  private readonly decoder = new TextDecoder();

  constructor() {
    this.term.onTitleChange((title) => {
      this.title = title;
    });
  }

  /** Decodes raw output bytes as the backend does (a character split across chunks waits). */
  decode(bytes: Uint8Array): string {
    return this.decoder.decode(bytes, { stream: true });
  }

  /** Writes text and resolves once the terminal has parsed it. */
  write(text: string): Promise<void> {
    return new Promise((resolve) => this.term.write(text, resolve));
  }

  screen(visible = true): TerminalScreen {
    return readScreen(this.term, this.title, visible);
  }

  dispose(): void {
    this.term.dispose();
  }
}

/** One step of a replay: an output chunk (already decoded) or keys typed. */
export type ReplayStep = { t: number; kind: 'out'; text: string; off: number } | { t: number; kind: 'in'; data: string };

/** The recording's output chunks and typed keys in order (replies to queries left out). */
export function replaySteps(recording: Recording, terminal: HeadlessTerminal): ReplayStep[] {
  const steps: ReplayStep[] = [];
  for (const e of recording.events) {
    if (e.dir === 'out' && e.off !== undefined && e.len !== undefined) {
      steps.push({ t: e.t, kind: 'out', off: e.off, text: terminal.decode(recording.raw.subarray(e.off, e.off + e.len)) });
    } else if (e.dir === 'in' && e.data !== undefined) {
      steps.push({ t: e.t, kind: 'in', data: e.data });
    }
  }
  return steps;
}
