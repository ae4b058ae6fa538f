// A real xterm.js widget in jsdom, for the tests of what the widget is made to do beside
// its own behaviour (pacing, scroll-area and selection redraws): opened in the document,
// written to with a wait for the parse, and taken away again after each test.
import { Terminal } from '@xterm/xterm';
import { afterEach, beforeEach } from 'vitest';

/** jsdom has no media queries; a real xterm.js widget asks one for the device pixel ratio. */
export function stubMatchMedia(): void {
  window.matchMedia = (() => ({
    matches: false,
    addListener() {},
    removeListener() {},
    addEventListener() {},
    removeEventListener() {},
  })) as unknown as typeof window.matchMedia;
}

/** Resolves at the next animation frame. */
export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Writes to a widget; resolves once it has parsed the text. */
export const writeParsed = (term: Terminal, text: string) => new Promise<void>((resolve) => term.write(text, resolve));

/**
 * Before each test of the file, a widget of 40×10 cells with 1000 lines of scrollback opened
 * in the document and handed to `opened` (which keeps it and wraps the internals the test
 * watches); disposed after the test.
 */
export function withOpenedTerminal(opened: (term: Terminal) => void): void {
  let term: Terminal | null = null;
  beforeEach(() => {
    stubMatchMedia();
    const host = document.createElement('div');
    document.body.appendChild(host);
    term = new Terminal({ cols: 40, rows: 10, scrollback: 1000 });
    term.open(host);
    opened(term);
  });
  afterEach(() => {
    term?.dispose();
    term = null;
    document.body.replaceChildren();
  });
}
