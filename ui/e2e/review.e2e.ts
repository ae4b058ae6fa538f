// The review panel on a real repository: files edited, added (one with a space in its
// name, one with a non-ASCII name), deleted and renamed; the changed-files list with its
// badges and counts, a side-by-side diff with change navigation, and the preview of a file
// found with the tree filter, all by pointer clicks, in a small and in a large window.
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { prepareRepository } from './reviewRepository';
import { makeFixture, Page, removeFixture, screenshot, type Fixture } from './terminalSupport';

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

const row = (path: string) => `//button[@data-review-file=${JSON.stringify(path)}]`;
const PANEL = `//aside[@data-testid='review-panel']`;

describe('review panel', () => {
  it('lists, diffs and previews the changes of a real repository', async () => {
    fixture = makeFixture('review', 'Review Space');
    prepareRepository(fixture.project);
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    // A workspace without terminals opens the agent picker at start; it is closed first.
    await page.click(`//div[@role='dialog' and @aria-label='Choose AI Terminal']//button[normalize-space()='Close' or @aria-label='Close']`);
    await waitFor(async () => !(await page.script<boolean>(`return !!document.querySelector('[data-testid="agent-picker-backdrop"]')`)), 10_000, 'the picker closed');
    await page.click(`//button[@title='Show review panel']`);
    await page.find(PANEL);
    // The rest of the panel in a small window.
    await app.client.setWindowRect(0, 0, 800, 600);
    await waitFor(() => page.script<boolean>('return window.innerWidth <= 800'), 10_000, 'an 800 px window');

    // The list: every change with its badge and counts, the first one selected.
    const listed = (await waitFor(
      async () => {
        const files = await page.script<string[]>(
          `return [...document.querySelectorAll('[data-review-file]')].map((b) => b.dataset.reviewFile + ' ' + b.textContent);`,
        );
        return files.length === 5 ? files : null;
      },
      20_000,
      'five changed files',
    )) as string[];
    // Path, then badge, name, second line and counts as the row shows them.
    expect([...listed].sort()).toEqual([
      'données.txt Udonnées.txt+1 -0',
      'doomed.txt Ddoomed.txt+0 -1',
      'notes with space.md Unotes with space.md+2 -0',
      // Moved with its text unchanged: no line changed.
      'renamed.txt Rrenamed.txtold.txt -> renamed.txt+0 -0',
      'src/app.ts Mapp.tssrc+2 -2',
    ]);
    expect(await page.script<string>(`return document.querySelector('[data-testid="review-branch-row"]').textContent`)).toMatch(/^Branch\+\d+-\d+main$/);

    // The long diff: two change rows, and Next change steps from the first to the second.
    await page.click(row('src/app.ts'));
    await waitFor(() => page.script<boolean>(`return document.querySelector('.changes-code-viewer')?.dataset.anchors === '3 249'`), 20_000, 'the diff of src/app.ts');
    expect(await page.text(`//*[@data-testid='review-file-label']`)).toBe('modified');
    const newCell = (rowIndex: number) => `//div[@data-side='new']//div[@data-row='${rowIndex}']`;
    expect(await page.text(newCell(3))).toContain('export const value4 = "four";');
    await page.click(`//button[@title='Next change']`);
    await page.click(`//button[@title='Next change']`);
    await waitFor(() => page.script<boolean>(`return !!document.querySelector('[data-side="new"] [data-row="249"]')`), 10_000, 'row 250 drawn');
    expect(await page.text(newCell(249))).toContain('export const value250 = null;');
    // Both columns stand at the same place.
    await waitFor(
      () =>
        page.script<boolean>(
          `const [o, n] = ['old', 'new'].map((s) => document.querySelector('[data-side="' + s + '"]').scrollTop);
           return n > 1000 && Math.abs(o - n) < 1;`,
        ),
      10_000,
      'both columns scrolled to the second change',
    );
    await screenshot('review-long-diff-800');

    // A rename, a deletion and an untracked file with a non-ASCII name.
    const shows = async (path: string, label: string, text: string) => {
      await page.click(row(path));
      const state = () =>
        page.script<string[]>(
          `const q = (s) => document.querySelector(s)?.textContent ?? '';
           return [q('[data-testid="review-file-path"]'), q('[data-testid="review-file-label"]'), q('.changes-code-viewer')];`,
        );
      await waitFor(
        async () => {
          const [shownPath, shownLabel, viewer] = await state();
          return shownPath === path && shownLabel === label && viewer.includes(text);
        },
        20_000,
        `${path} shown as ${label}`,
      ).catch(async (e: unknown) => {
        throw new Error(`${String(e)}; the panel shows: ${JSON.stringify(await state())}`);
      });
    };
    await shows('renamed.txt', 'renamed', 'renamed content');
    await shows('doomed.txt', 'deleted', 'to be deleted');
    await shows('données.txt', 'new', 'première ligne');
    await screenshot('review-untracked-800');

    // The preview: the filter finds the file with a space, and the code editor shows it.
    await page.click(`//button[normalize-space()='Preview files']`);
    const filter = await page.find(`//input[@placeholder='Filter files...']`);
    expect(await page.text(`//*[@data-testid='preview-count']`)).toBe('5 preview files');
    await app.client.elementClear(filter);
    await app.client.elementSendKeys(filter, 'SPACE');
    await page.click(`//button[@data-tree-path='notes with space.md']`);
    expect(await page.script<string[]>(`return [...document.querySelectorAll('[data-tree-path]')].map((b) => b.textContent)`)).toEqual([
      'notes with space.md',
    ]);
    await waitFor(
      () => page.script<boolean>(`return (document.querySelector('.monaco-editor .view-lines')?.textContent ?? '').replace(/\\u00a0/g, ' ').includes('A file with a space in its name.')`),
      30_000,
      'the code editor showing the file',
    ).catch(async (e: unknown) => {
      const editor = await page.script<string>(`return document.querySelector('[data-testid="preview-editor"]')?.outerHTML.slice(0, 400) ?? 'no editor'`);
      throw new Error(`${String(e)}; the preview holds: ${editor}`);
    });
    expect(await page.text(`//*[@data-testid='review-file-label']`)).toBe('preview');
    await screenshot('preview-800');

    // A large window: the panel takes its share of the width and the diff still shows.
    await app.client.setWindowRect(0, 0, 1400, 900);
    await waitFor(() => page.script<boolean>('return window.innerWidth > 1200'), 10_000, 'a large window');
    await page.click(`//button[normalize-space()='Review changes']`);
    await page.click(row('notes with space.md'));
    await waitFor(
      () => page.script<boolean>(`return document.querySelector('.changes-code-viewer')?.textContent.includes('A file with a space in its name.')`),
      20_000,
      'the new file in the diff',
    );
    const width = await page.script<number>(`return document.querySelector('[data-testid="review-panel"]').getBoundingClientRect().width`);
    expect(width).toBeGreaterThanOrEqual(720);
    await screenshot('review-large');

    await page.click(`//button[normalize-space()='Hide review panel']`);
    await waitFor(async () => !(await page.script<boolean>(`return !!document.querySelector('[data-testid="review-panel"]')`)), 10_000, 'the panel closed');
  });
});
