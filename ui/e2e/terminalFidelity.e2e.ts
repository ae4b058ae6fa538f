// What a terminal shows is what its program wrote. A program draws random cursor-addressed
// frames (as agents' renderers do) in pieces of random size, some of them alone and some in
// bursts, so that its output reaches the page both with output notices and with reads; it
// keeps the exact bytes it wrote. The pane's screen is then compared row by row with the
// same bytes replayed into xterm.js headless at the same size. Keys typed with the keyboard
// while it draws go to the program, which draws them too.
import { Terminal } from '@xterm/headless';
import { chmodSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { makeFixture, Page, removeFixture, screenshot, type Fixture } from './terminalSupport';

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

// The frame writer: `frames SEED COUNT FILE`. Draws COUNT frames, then "FRAMES-DONE" on
// the last row, and waits until it reads "q". Typed keys are drawn on the last row.
const WRITER = String.raw`
const fs = require('node:fs');
const [seed, count, file] = process.argv.slice(2);
let state = Number(seed) >>> 0;
const rand = (n) => {
  state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
  return state % n;
};
const out = fs.openSync(file, 'w');
const emit = (text) => {
  fs.writeSync(1, text);
  fs.writeSync(out, text);
};
let typed = '';
process.stdin.setRawMode(true);
process.stdin.on('data', (d) => {
  const keys = d.toString();
  if (keys.includes('q') && done) process.exit(0);
  typed = (typed + keys.replace(/[^ -~]/g, '.')).slice(-40);
});
let done = false;
const words = ['foo', 'Working', '│', '─', '界', 'é', '✓', ' ', '.', 'esc to interrupt', '❯'];
const sgr = ['0', '1', '2', '7', '31', '32', '38;5;208', '48;5;17', '38;2;9;200;30', '22', '39;49'];
const frame = (rows, cols) => {
  let f = '';
  const writes = 1 + rand(10);
  for (let i = 0; i < writes; i++) {
    const row = 1 + rand(rows - 1);
    const col = 1 + rand(cols - 12);
    f += '\x1b[' + row + ';' + col + 'H\x1b[' + sgr[rand(sgr.length)] + 'm';
    let text = '';
    while (text.length < 1 + rand(30)) text += words[rand(words.length)];
    // Never past the row's end, so nothing wraps or scrolls.
    f += [...text].slice(0, Math.max(1, cols - col - 3)).join('');
    if (rand(4) === 0) f += '\x1b[K';
  }
  if (typed) f += '\x1b[' + rows + ';1H\x1b[0mtyped: ' + typed + '\x1b[K';
  return f + '\x1b[0m';
};
(async () => {
  const rows = process.stdout.rows;
  const cols = process.stdout.columns;
  emit('\x1b[?25l\x1b[H\x1b[2J');
  for (let n = 0; n < Number(count); n++) {
    const text = frame(rows, cols);
    // The frame in 1 to 4 pieces, each written on its own; now and then a pause, so that
    // some pieces reach the page alone (with a notice) and others in bursts (read).
    let at = 0;
    while (at < text.length) {
      const size = 1 + rand(Math.max(1, Math.ceil(text.length / (1 + rand(4)))));
      emit(text.slice(at, at + size));
      at += size;
      if (rand(8) === 0) await new Promise((r) => setTimeout(r, rand(3)));
    }
    if (rand(20) === 0) await new Promise((r) => setTimeout(r, 5 + rand(20)));
  }
  emit('\x1b[' + rows + ';1H\x1b[0mFRAMES-DONE\x1b[K');
  done = true;
})();
`;


/** Presses the keys of `text` one after another on the keyboard. */
async function typeKeys(page: Page, text: string): Promise<void> {
  const actions = [...text].flatMap((k) => [
    { type: 'keyDown', value: k },
    { type: 'keyUp', value: k },
  ]);
  await page.app.client.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await page.app.client.releaseActions();
}

/** The last `rows` rows of a buffer's text (the screen), trailing blanks dropped. */
function screenOf(text: string, rows: number): string[] {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines.slice(-rows).map((l) => l.trimEnd());
}

async function replay(bytes: Buffer, cols: number, rows: number): Promise<string[]> {
  const term = new Terminal({ cols, rows, scrollback: 5000, allowProposedApi: true });
  await new Promise<void>((resolve) => term.write(new Uint8Array(bytes), resolve));
  const buffer = term.buffer.active;
  const lines: string[] = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i)?.translateToString(true) ?? '');
  term.dispose();
  return screenOf(lines.join('\n'), rows);
}

describe('a terminal shows what its program wrote', () => {
  it.each([
    { width: 800, height: 600, frames: 1500, typing: false },
    { width: 1600, height: 1000, frames: 1500, typing: true },
  ])('random cursor-addressed frames at $width x $height (typing: $typing)', async ({ width, height, frames, typing }) => {
    fixture = makeFixture('fidelity', 'Frames');
    const writer = join(fixture.bin, 'frames.cjs');
    writeFileSync(writer, `#!/usr/bin/env node\n${WRITER}`);
    chmodSync(writer, 0o755);
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    await app.client.setWindowRect(0, 0, width, height);
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    // The drawn rows are read from the DOM renderer's rows.
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.openPicker();
    await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
    const id = await page.onlyTerminal();
    await waitFor(
      async () => (await page.script<string>(`return window.__kelvraTerminals.bufferText(arguments[0])`, [id])).includes('e2e$'),
      20_000,
      'the prompt',
    );
    await page.click(`//*[@id='terminal-${id}']`);
    const bytesFile = join(fixture.dataHome, 'frames.bin');
    await typeKeys(page, `frames.cjs 7 ${frames} ${bytesFile}\n`.replace('\n', '\uE007'));
    const doneOrTyping = async () => {
      for (let i = 0; typing && i < 30; i++) {
        await typeKeys(page, `k${i} `);
        await new Promise((r) => setTimeout(r, 150));
      }
    };
    await doneOrTyping();
    await waitFor(
      async () => (await page.script<string>(`return window.__kelvraTerminals.bufferText(arguments[0])`, [id])).includes('FRAMES-DONE'),
      120_000,
      'the last frame',
    );
    // Everything written has been drawn: the done mark is the program's last output.
    const geometry = await page.script<{ cols: number; rows: number }>(`return window.__kelvraTerminals.geometry(arguments[0])`, [id]);
    const expected = await replay(readFileSync(bytesFile), geometry.cols, geometry.rows);
    const compare = (shown: string[]) =>
      shown.flatMap((line, row) => (line === expected[row] ? [] : [`row ${row}:\n  shown    ${line}\n  written  ${expected[row]}`]));
    // What the widget holds...
    const held = screenOf(await page.script<string>(`return window.__kelvraTerminals.bufferText(arguments[0])`, [id]), geometry.rows);
    expect(compare(held), compare(held).join('\n')).toEqual([]);
    // ...and what it draws, once its paced drawing has caught up.
    const drawnRows = async () => (await page.terminalText(id)).split('\n').map((l) => l.replace(/\u00a0/g, ' ').trimEnd());
    let drawn = await drawnRows();
    await waitFor(
      async () => {
        drawn = await drawnRows();
        return compare(drawn).length === 0;
      },
      5_000,
      'the drawn rows to match',
    ).catch(() => {});
    await screenshot(`terminal-fidelity-${width}x${height}`);
    expect(compare(drawn), compare(drawn).join('\n')).toEqual([]);
    if (typing) expect(held.at(-1)).toContain('FRAMES-DONE');
    await typeKeys(page, 'q');
  });
});
