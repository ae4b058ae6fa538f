// The page's automation handle (`window.__kelvraTerminals`) for the end-to-end tests and the
// benchmarks: pty ids, buffer text, parse and draw notices, widget geometry and font size,
// xterm.js's bare parse rate, switching the output notices off, and typed input. It exists only in a view that a WebDriver
// session controls (the app started with --automation): WebKit reports such a view with
// `navigator.webdriver` true.
import { Terminal } from '@xterm/xterm';
import type { TerminalRegistry } from './registry';
import type { WidgetGeometry } from './widget';

export const AUTOMATION_HANDLE = '__kelvraTerminals';

export interface AutomationHandle {
  ptyId(id: string): number | null;
  bufferText(id: string): string;
  cursorLine(id: string, back?: number): string;
  onParsed(id: string, cb: () => void): () => void;
  /** Calls `cb` each time the terminal's widget has drawn rows. */
  onRender(id: string, cb: () => void): () => void;
  parseOnly(block: string, times: number, cols: number, rows: number, scrollback: number): Promise<number>;
  geometry(id: string): WidgetGeometry | null;
  setPush(on: boolean): void;
  /** Types `data` into the terminal's widget as the keyboard does. */
  input(id: string, data: string): void;
}

type HandleWindow = Window & { [AUTOMATION_HANDLE]?: AutomationHandle };

/** Whether this view is driven by automation (WebDriver). */
export function automationRequested(nav: Pick<Navigator, 'webdriver'> | undefined = globalThis.navigator): boolean {
  return nav?.webdriver === true;
}

export function automationHandle(terminals: TerminalRegistry): AutomationHandle {
  return {
    ptyId: (id) => terminals.ptyIdOf(id),
    bufferText: (id) => terminals.widgetOf(id)?.bufferText() ?? '',
    cursorLine: (id, back = 0) => terminals.widgetOf(id)?.cursorLine(back) ?? '',
    onParsed: (id, cb) => terminals.widgetOf(id)?.onParsed(cb) ?? (() => {}),
    onRender: (id, cb) => terminals.widgetOf(id)?.onRender(cb) ?? (() => {}),
    parseOnly,
    geometry: (id) => terminals.widgetOf(id)?.geometry() ?? null,
    setPush: (on) => terminals.setPush(on),
    input: (id, data) => terminals.input(id, data),
  };
}

/** Puts the handle on `window`; returns the function that takes it away again. */
export function installAutomationHandle(terminals: TerminalRegistry, win: Window = window): () => void {
  const w = win as HandleWindow;
  const handle = automationHandle(terminals);
  w[AUTOMATION_HANDLE] = handle;
  return () => {
    if (w[AUTOMATION_HANDLE] === handle) delete w[AUTOMATION_HANDLE];
  };
}

/**
 * xterm.js's parse rate in this page's engine: a widget that is never opened (so it never
 * draws) is fed `block` `times` times in 1 MiB batches; resolves to the milliseconds taken.
 */
export async function parseOnly(block: string, times: number, cols: number, rows: number, scrollback: number): Promise<number> {
  const term = new Terminal({ cols, rows, scrollback, allowProposedApi: true });
  const perBatch = Math.max(1, Math.floor((1024 * 1024) / block.length));
  const t0 = performance.now();
  for (let i = 0; i < times; i += perBatch) {
    const n = Math.min(perBatch, times - i);
    await new Promise<void>((resolve) => {
      for (let j = 0; j < n; j++) term.write(block, j === n - 1 ? resolve : undefined);
    });
  }
  const ms = performance.now() - t0;
  term.dispose();
  return ms;
}
