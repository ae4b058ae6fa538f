// The terminal font size in the real app at 800×600 and 1600×1000, changed with the real
// keyboard (Ctrl+= and Ctrl+- to the terminal that has the focus): every pane draws the new
// size, the header and the Settings' "Terminal Font Size" show the size the terminals use
// (the step is stored as that setting), and a selection is drawn on the text it selects.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { CONTROL, ESCAPE, makeFixture, Page, removeFixture, windowPicture, type Fixture } from './terminalSupport';

const APP_ID = 'com.kelvraworkspace.app';
const IDS = [0, 1, 2, 3].map((i) => `7a1b2c3d-0000-4000-8000-00000000000${i}`);

function fontFixture(): Fixture {
  const f = makeFixture('font', 'Font Space');
  const now = new Date().toISOString();
  writeFileSync(
    join(f.dataHome, 'data', APP_ID, 'terminals.json'),
    JSON.stringify({
      sessions: IDS.map((id, i) => ({ id, workspaceId: f.workspaceId, title: `Shell ${i + 1}`, agentType: 'shell', createdAt: now })),
      activeSessionId: IDS[0],
    }),
  );
  return f;
}

const storedFontSize = (f: Fixture) =>
  JSON.parse(readFileSync(join(f.dataHome, 'data', APP_ID, 'settings.json'), 'utf8') || '{}').defaultFontSize;

describe.each([
  [800, 600],
  [1600, 1000],
])('the terminal font size at %i×%i', (width, height) => {
  let fixture: Fixture;
  let app: AppSession;
  let page: Page;
  const size = `${width}x${height}`;

  beforeAll(async () => {
    fixture = fontFixture();
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    page = new Page(app);
    await page.find(`//span[normalize-space()='Font Space']`);
    // The rows and the selection are read from the DOM renderer.
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='Font Space']`);
    await app.invoke('window_set_size', { label: 'main', width, height, logical: true });
    await waitFor(
      () => page.script<boolean>('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]),
      20_000,
      `a ${size} window`,
    );
    for (const id of IDS) await page.waitForTerminalText(id, 'e2e$', 30_000);
  });

  afterAll(async () => {
    await app?.stop();
    if (fixture) removeFixture(fixture);
  });

  /** Ctrl with `key`, typed to whatever has the keyboard. */
  const step = async (key: string) => {
    await app.client.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: CONTROL },
          { type: 'keyDown', value: key },
          { type: 'keyUp', value: key },
          { type: 'keyUp', value: CONTROL },
        ],
      },
    ]);
    await app.client.releaseActions();
  };

  /** The font size each pane's rows are drawn with (DOM renderer). */
  const drawnSizes = () =>
    page.script<string[]>(
      `return JSON.parse(arguments[0]).map((id) => getComputedStyle(document.querySelector('#terminal-' + id + ' .xterm-rows')).fontSize);`,
      [JSON.stringify(IDS)],
    );

  it('draws every pane at the new size, and the header and the Settings show that size', async () => {
    for (const [i, id] of IDS.entries()) {
      await page.typeInTerminal(id, `ls -la /usr/bin | head -n 60; echo pane-${i + 1}-done\uE007`);
      await page.waitForTerminalText(id, `pane-${i + 1}-done`);
    }
    await page.click(`//*[@id='terminal-${IDS[0]}']`);
    await step('=');
    await step('=');
    await waitFor(async () => (await drawnSizes()).every((s) => s === '12px'), 10_000, 'every pane drawn at 12 px');
    expect(await page.text(`//span[starts-with(normalize-space(), 'Font:')]`)).toBe('Font: 12px');
    await waitFor(async () => storedFontSize(fixture) === 12, 10_000, 'the size stored as the setting');
    await windowPicture(app, `font-${size}-four-panes-12px`);

    await page.click(`//button[@title='Settings']`);
    await page.click(`//*[@role='dialog']//button[normalize-space()='Theme']`);
    const field = await page.find(`//input[@id='terminal-font-size']`);
    expect(await app.client.getElementProperty(field, 'value')).toBe('12');
    await windowPicture(app, `font-${size}-settings-12px`);
    await page.press(ESCAPE);
    await waitFor(
      () => page.script<boolean>(`return !document.querySelector('[role=dialog]')`),
      10_000,
      'the Settings to close',
    );
    await step('-');
    await waitFor(async () => (await drawnSizes()).every((s) => s === '11px'), 10_000, 'every pane drawn at 11 px');
    await waitFor(async () => storedFontSize(fixture) === 11, 10_000, 'the smaller size stored');
  });

  it('draws a selection on the text it selects after a font-size step', async () => {
    const id = IDS[0];
    await page.typeInTerminal(id, "clear; printf 'pick%02d\\n' 1 2 3 4 5 6\uE007");
    await page.waitForTerminalText(id, /pick06\s*\n\s*e2e\$/);
    const rowBox = (text: string) =>
      page.script<number[] | null>(
        `const rows = document.querySelector('#terminal-' + arguments[0] + ' .xterm-rows');
         const row = [...rows.children].find((r) => r.textContent.trim() === arguments[1]);
         if (!row) return null;
         const r = row.getBoundingClientRect();
         return [r.left, r.top, r.bottom];`,
        [id, text],
      );
    const highlight = () =>
      page.script<number[][]>(
        `return [...document.querySelectorAll('#terminal-' + arguments[0] + ' .xterm-selection > div')]
           .map((d) => d.getBoundingClientRect()).filter((r) => r.height > 0).map((r) => [r.top, r.bottom]);`,
        [id],
      );
    /** Drags the pointer over the start of the row `text`, or clicks it without `drag`. */
    const press = async (text: string, drag: number) => {
      const [left, top, bottom] = (await rowBox(text))!;
      const y = Math.floor((top + bottom) / 2);
      await app.client.performActions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: 'viewport', x: Math.ceil(left) + 1, y, duration: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', origin: 'viewport', x: Math.ceil(left) + 1 + drag, y, duration: drag ? 100 : 0 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ]);
      await app.client.releaseActions();
    };
    await press('pick04', 40);
    await waitFor(async () => (await highlight()).length > 0, 10_000, 'the highlight');
    for (const key of ['=', '=', '-']) {
      await step(key);
      // The highlight, where one is drawn, lies on the row that shows the selected text.
      await waitFor(
        async () => {
          const box = await rowBox('pick04');
          const drawn = await highlight();
          return box !== null && drawn.every(([t, b]) => Math.abs(t - box[1]) <= 1 && Math.abs(b - box[2]) <= 1);
        },
        10_000,
        `the highlight on the selected row after Ctrl+${key}`,
      );
    }
    await windowPicture(app, `font-${size}-selection`);
    // A selection taken away by a click is not drawn again by the next step.
    await press('pick04', 40);
    await waitFor(async () => (await highlight()).length > 0, 10_000, 'the highlight');
    await press('pick02', 0);
    await waitFor(async () => (await highlight()).length === 0, 10_000, 'the highlight to go');
    await step('-');
    await waitFor(async () => (await drawnSizes())[0] === '11px', 10_000, 'the step drawn');
    await new Promise((r) => setTimeout(r, 500));
    expect(await highlight()).toEqual([]);
  });
});
