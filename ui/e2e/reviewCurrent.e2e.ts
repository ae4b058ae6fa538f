// What the review panel shows stays current: a file changed on disk while the panel is
// open shows its new change once the window has been in the background and comes back,
// with the same file selected and the diff where it was scrolled; and a "file-modified"
// item of the activity feed opens the review view on that file's diff.
import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { prepareRepository } from './reviewRepository';
import { makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';
import { xdotool, xWindowsWithRole } from './x11';

let app: AppSession | undefined;
let fixture: Fixture | undefined;
let other: ChildProcess | undefined;

afterEach(async () => {
  other?.kill();
  other = undefined;
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

const APP_ID = 'com.kelvraworkspace.app';
const row = (path: string) => `//button[@data-review-file=${JSON.stringify(path)}]`;
const anchors = (page: Page) => page.script<string | null>(`return document.querySelector('.changes-code-viewer')?.dataset.anchors ?? null`);

async function openApp(): Promise<Page> {
  app = await startApp({ dataHome: fixture!.dataHome, env: fixture!.env });
  const page = new Page(app);
  await page.find(`//span[normalize-space()='${fixture!.workspaceName}']`);
  await page.click(`//div[@role='dialog' and @aria-label='Choose AI Terminal']//button[normalize-space()='Close' or @aria-label='Close']`);
  await waitFor(async () => !(await page.script<boolean>(`return !!document.querySelector('[data-testid="agent-picker-backdrop"]')`)), 10_000, 'the picker closed');
  return page;
}

describe('review panel stays current', () => {
  it('a change on disk shows when the window comes back to the front, keeping the file and the scroll position', async () => {
    fixture = makeFixture('review-current', 'Review Current');
    prepareRepository(fixture.project);
    const page = await openApp();
    await app!.client.setWindowRect(0, 0, 1200, 800);
    await page.click(`//button[@title='Show review panel']`);
    await page.click(row('src/app.ts'));
    await waitFor(async () => (await anchors(page)) === '3 249', 20_000, 'the diff of src/app.ts');
    await page.click(`//button[@title='Next change']`);
    await page.click(`//button[@title='Next change']`);
    // Where the smooth scroll to the second change comes to rest: the same offset for a
    // whole second (a loaded machine can draw a frame of the scroll only every few hundred
    // milliseconds, so two equal readings in a row do not yet mean it has stopped).
    let last = -1;
    let since = 0;
    const scrolled = (await waitFor(
      async () => {
        const top = await page.script<number>(`return document.querySelector('[data-side="new"]').scrollTop`);
        if (top !== last) [last, since] = [top, Date.now()];
        return top > 1000 && Date.now() - since >= 1000 ? top : null;
      },
      20_000,
      'scrolled to the second change',
    )) as number;

    // A third change at line 280 while the window is in the background.
    const [main] = xWindowsWithRole('main');
    other = spawn('xmessage', ['-name', 'kelvra-e2e-other', 'other window'], { stdio: 'ignore' });
    const otherId = (await waitFor(
      async () => {
        try {
          return xdotool('search', '--name', 'kelvra-e2e-other').split('\n')[0] || null;
        } catch {
          return null;
        }
      },
      10_000,
      'the other window',
    )) as string;
    xdotool('windowfocus', '--sync', otherId);
    const file = join(fixture.project, 'src', 'app.ts');
    writeFileSync(file, readFileSync(file, 'utf8').replace('export const value280 = 280;', 'export const value280 = "changed";'));
    xdotool('windowfocus', '--sync', main.id);

    await waitFor(async () => (await anchors(page)) === '3 249 279', 20_000, 'the new change in the diff');
    expect(await page.script<string>(`return document.querySelector('[aria-selected="true"][data-review-file]')?.dataset.reviewFile`)).toBe('src/app.ts');
    const top = await page.script<number>(`return document.querySelector('[data-side="new"]').scrollTop`);
    expect(Math.abs(top - scrolled)).toBeLessThan(2);
    expect(await page.text(`//div[@data-side='new']//div[@data-row='249']`)).toContain('export const value250 = null;');
  });

  it("a file-modified feed item opens the review view on that file's diff", async () => {
    fixture = makeFixture('review-feed', 'Review Feed');
    prepareRepository(fixture.project);
    const now = new Date().toISOString();
    writeFileSync(
      join(fixture.dataHome, 'data', APP_ID, 'activity.json'),
      JSON.stringify({
        items: [
          {
            id: '0b7e3c2a-9d4f-4e1a-8b6c-2f3e4d5a6b7c',
            kind: 'file-modified',
            workspaceId: fixture.workspaceId,
            workspaceName: fixture.workspaceName,
            rootPath: fixture.project,
            relativePath: 'src/app.ts',
            read: false,
            createdAt: now,
          },
        ],
        settings: { maxItems: 100, includeTerminalCompletions: true, includeFileChanges: true, markReadOnOpen: false, desktopNotifications: false },
      }),
    );
    const page = await openApp();
    await page.click(`//*[@data-testid='activity-button']`);
    await page.click(`//*[@data-activity-item='0b7e3c2a-9d4f-4e1a-8b6c-2f3e4d5a6b7c']`);
    await waitFor(async () => (await anchors(page)) === '3 249', 20_000, 'the diff of src/app.ts');
    expect(await page.script<string>(`return document.querySelector('[data-testid="review-file-path"]').textContent`)).toBe('src/app.ts');
    expect(await page.script<string | null>(`return document.querySelector('button[aria-pressed="true"]')?.textContent ?? null`)).toBe('Review changes');
  });
});
