// The Settings dialog and the light themes' selections as a user meets them at 800×600 and
// at 1600×1000, with real pointer clicks and drags: the dialog keeps its place and height
// whichever tab is chosen, so the tabs stay under the pointer; text selected in a terminal
// and in the code editor (with and without its focus) is drawn in the theme's selection
// colour, plain to see on the light background. With KELVRA_E2E_SHOTS set, pictures of the
// window are saved under settings-dialog/ and selection/.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { contrastRatio } from '../theme/contrast';
import { getThemePreset, SELECTION_MIN_CONTRAST } from '../theme/themes';
import { startApp, waitFor, type AppSession } from './harness';
import { makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';
import { boxOf, drag, sizeWindow, windowShot, writeSettings, writeWorkspaces } from './viewSupport';

const WORKSPACE = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a21';
const TERMINAL = '7a1b2c3d-0000-4000-8000-000000000021';
const TABS = ['Storage', 'Theme', 'Pet', 'Help', 'Updates'];

/** "rgb(r, g, b)" as "#rrggbb". */
function hex(css: string): string {
  const [r, g, b] = (css.match(/\d+/g) ?? []).map(Number);
  return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

describe.each([
  ['ayu-light', 800, 600],
  ['ayu-light', 1600, 1000],
  ['default-light', 800, 600],
])('%s at %i×%i', (theme, width, height) => {
  let fixture: Fixture;
  let app: AppSession;
  let page: Page;
  const size = `${width}x${height}`;
  const palette = getThemePreset(theme).terminalPalette;

  beforeAll(async () => {
    fixture = makeFixture('settings-views', 'Parser');
    writeFileSync(
      join(fixture.project, 'parser.ts'),
      Array.from({ length: 12 }, (_, i) => `export function rule${i + 1}(input: string): number {\n  return input.length + ${i};\n}\n`).join(''),
    );
    writeWorkspaces(fixture.dataHome, [{ id: WORKSPACE, name: 'Parser', path: fixture.project }], [{ id: TERMINAL, workspaceId: WORKSPACE, title: 'Terminal 1' }]);
    writeSettings(fixture.dataHome, theme);
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    page = new Page(app);
    await page.find(`//span[normalize-space()='Parser']`);
    // The selection is read from the DOM renderer's layer.
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='Parser']`);
    await sizeWindow(app, page, width, height);
  });

  afterAll(async () => {
    await app?.stop();
    if (fixture) removeFixture(fixture);
  });

  it.skipIf(theme !== 'ayu-light')('the Settings dialog keeps its place and height on every tab', async () => {
    await page.click(`//button[@title='Settings']`);
    const dialog = `//div[@role='dialog' and @aria-label='Settings']`;
    const places: string[] = [];
    for (const tab of TABS) {
      await page.click(`${dialog}//button[@role='tab' and normalize-space()='${tab}']`);
      await waitFor(
        () => page.script<boolean>(`return document.querySelector('[role=dialog] [role=tab][aria-selected=true]')?.textContent === arguments[0]`, [tab]),
        10_000,
        `the ${tab} tab`,
      );
      const box = await boxOf(page, dialog);
      const bar = await boxOf(page, `${dialog}//div[@role='tablist']`);
      places.push(`dialog ${Math.round(box.top)}-${Math.round(box.bottom)}, tabs at ${Math.round(bar.top)}`);
      if (tab === 'Theme' || tab === 'Pet') await windowShot(app, `settings-dialog/${size}-${tab.toLowerCase()}`);
    }
    expect(new Set(places).size, places.join('; ')).toBe(1);
    const box = await boxOf(page, dialog);
    expect(box.height).toBeLessThanOrEqual(height * 0.9 + 1);
    await page.click(`${dialog}//button[@aria-label='Close']`);
  });

  it('text selected in a terminal is drawn in the selection colour, plain to see on the background', async () => {
    await page.waitForTerminalText(TERMINAL, 'e2e$', 30_000);
    await page.typeInTerminal(TERMINAL, "printf 'select %s\\n' these words\n");
    await page.waitForTerminalText(TERMINAL, /select words\s*\n\s*e2e\$/);
    const row = (await page.script<number[]>(
      `const rows = document.querySelector('#terminal-' + arguments[0] + ' .xterm-rows');
       const r = [...rows.children].find((e) => e.textContent.trim() === 'select these').getBoundingClientRect();
       return [r.left, r.top, r.bottom];`,
      [TERMINAL],
    ))!;
    const y = Math.floor((row[1] + row[2]) / 2);
    await drag(page, [Math.ceil(row[0]) + 1, y], [Math.ceil(row[0]) + 70, y]);
    const colour = await waitFor(
      () => page.script<string>(`const d = document.querySelector('#terminal-' + arguments[0] + ' .xterm-selection > div'); return d ? getComputedStyle(d).backgroundColor : '';`, [TERMINAL]),
      10_000,
      'the selection drawn',
    );
    expect(hex(colour)).toBe(palette.selectionBackground);
    expect(contrastRatio(hex(colour), palette.background)).toBeGreaterThanOrEqual(SELECTION_MIN_CONTRAST);
    await windowShot(app, `selection/${theme}-${size}-terminal`);
  });

  it('text selected in the code editor keeps the selection colour when the editor loses the focus', async () => {
    await page.click(`//button[@title='Show review panel']`);
    await page.click(`//button[@data-tree-path='parser.ts']`);
    await waitFor(
      () => page.script<boolean>(`return (document.querySelector('.monaco-editor .view-lines')?.textContent ?? '').includes('rule3')`),
      30_000,
      'the code editor showing parser.ts',
    );
    const lines = await boxOf(page, `//div[contains(@class, 'monaco-editor')]//div[contains(@class, 'view-lines')]`);
    await drag(page, [Math.floor(lines.left + 4), Math.floor(lines.top + 8)], [Math.floor(lines.left + 180), Math.floor(lines.top + 8 + 19 * 4)]);
    const selection = () =>
      page.script<string>(`const s = document.querySelector('.monaco-editor .selected-text'); return s ? getComputedStyle(s).backgroundColor : '';`);
    expect(hex(await waitFor(selection, 10_000, 'the editor selection'))).toBe(palette.selectionBackground);
    await windowShot(app, `selection/${theme}-${size}-editor`);
    // The focus goes to the filter box: the selection stays as plain.
    await page.click(`//input[@aria-label='Filter files']`);
    await waitFor(() => page.script<boolean>(`return !document.querySelector('.monaco-editor.focused')`), 10_000, 'the editor without the focus');
    expect(hex(await selection())).toBe(palette.selectionBackground);
    await page.click(`//button[normalize-space()='Hide review panel']`);
  });
});
