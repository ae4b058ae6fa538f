// The review panel's layout in a dark and a light theme, in a small and a large window: the
// change buttons sit in a strip of their own above the diff, never over code or the file
// header's labels, and both views draw. With KELVRA_E2E_SHOTS set, a picture of the window
// is saved for each view.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { prepareRepository } from './reviewRepository';
import { makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

const APP_ID = 'com.kelvraworkspace.app';
const row = (path: string) => `//button[@data-review-file=${JSON.stringify(path)}]`;

/** Saves the window's picture as <name>.png when KELVRA_E2E_SHOTS names a folder. */
async function windowShot(session: AppSession, name: string): Promise<void> {
  const folder = process.env.KELVRA_E2E_SHOTS;
  if (!folder) return;
  // The window shows a frame a little after the document changed.
  await new Promise((r) => setTimeout(r, 1000));
  writeFileSync(join(folder, `${name}.png`), Buffer.from(await session.client.takeScreenshot(), 'base64'));
}

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const overlaps = (a: Rect, b: Rect) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe('review panel layout', () => {
  const cases = [
    { theme: 'default-dark', width: 800, height: 600 },
    { theme: 'default-light', width: 800, height: 600 },
    { theme: 'ayu-mirage', width: 1600, height: 1000 },
  ];
  it.each(cases)('$theme at $width x $height: change buttons in their own strip, both views drawn', async ({ theme, width, height }) => {
    fixture = makeFixture('review-layout', 'Review Layout');
    prepareRepository(fixture.project);
    const docs = join(fixture.dataHome, 'data', APP_ID);
    mkdirSync(docs, { recursive: true });
    writeFileSync(
      join(docs, 'settings.json'),
      JSON.stringify({
        sessionTimeoutMinutes: 0,
        persistHistory: true,
        maxHistoryEntries: 1000,
        defaultTerminalCount: 1,
        defaultFontSize: 10,
        themePreset: theme,
        githubToken: '',
        petEnabled: false,
        petId: 'clawd',
        petScale: 0.45,
      }),
    );
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.click(`//div[@role='dialog' and @aria-label='Choose AI Terminal']//button[normalize-space()='Close' or @aria-label='Close']`);
    await waitFor(async () => !(await page.script<boolean>(`return !!document.querySelector('[data-testid="agent-picker-backdrop"]')`)), 10_000, 'the picker closed');
    await app.client.setWindowRect(0, 0, width, height);
    await waitFor(() => page.script<boolean>(`return window.innerWidth <= ${width} && window.innerWidth > ${width - 60}`), 10_000, `a ${width} px window`);
    await page.click(`//button[@title='Show review panel']`);

    // The long diff, stepped to its second change.
    await page.click(row('src/app.ts'));
    await waitFor(() => page.script<boolean>(`return document.querySelector('.changes-code-viewer')?.dataset.anchors === '3 249'`), 20_000, 'the diff of src/app.ts');
    await page.click(`//button[@title='Next change']`);
    await page.click(`//button[@title='Next change']`);
    await waitFor(() => page.script<boolean>(`return !!document.querySelector('[data-side="new"] [data-row="249"]')`), 10_000, 'row 250 drawn');

    const rects = await page.script<Record<string, Rect[]>>(
      `const r = (el) => { const b = el.getBoundingClientRect(); return { left: b.left, top: b.top, right: b.right, bottom: b.bottom }; };
       const all = (s) => [...document.querySelectorAll(s)].map(r);
       return {
         buttons: all('button[title="Previous change"], button[title="Next change"]'),
         strip: all('[data-testid="change-navigation"]'),
         columns: all('.changes-code-viewer [data-side]'),
         header: all('[data-testid="review-file-header"] > *:not(.sr-only)'),
       };`,
    );
    expect(rects.buttons).toHaveLength(2);
    expect(rects.columns).toHaveLength(2);
    const [strip] = rects.strip;
    for (const button of rects.buttons) {
      // Inside the strip, inside the window, over no code and no header label.
      expect(button.left).toBeGreaterThanOrEqual(strip.left);
      expect(button.right).toBeLessThanOrEqual(strip.right);
      expect(button.top).toBeGreaterThanOrEqual(strip.top);
      expect(button.bottom).toBeLessThanOrEqual(strip.bottom);
      expect(button.right).toBeLessThanOrEqual(width);
      for (const column of rects.columns) expect(overlaps(button, column)).toBe(false);
      for (const label of rects.header) expect(overlaps(button, label)).toBe(false);
    }
    for (const column of rects.columns) expect(column.top).toBeGreaterThanOrEqual(strip.bottom);
    await windowShot(app, `review-${theme}-${width}x${height}`);

    // The preview of the long file in the code editor.
    await page.click(`//button[normalize-space()='Preview files']`);
    await page.click(`//button[@data-tree-path='src']`);
    await page.click(`//button[@data-tree-path='src/app.ts']`);
    await waitFor(
      () => page.script<boolean>(`return (document.querySelector('.monaco-editor .view-lines')?.textContent ?? '').includes('value4')`),
      30_000,
      'the code editor showing src/app.ts',
    );
    await windowShot(app, `preview-${theme}-${width}x${height}`);
  });
});
