// Resolving a conflicting merge in a real repository with real pointer clicks, in a dark
// theme at 800×600 and a light one at 1600×1000: the "Resolve Merge Conflicts" dialog
// lists both conflicted files, "Theirs" settles one, the other is resolved in the
// three-pane editor with the "Accept Ours" code lens and "Save & Resolve" (its CRLF line
// ends kept), and "Complete Merge" makes the merge commit. With KELVRA_E2E_SHOTS set,
// pictures of the dialog and the editor at both sizes are saved under conflicts/. A second
// repository in the zdiff3 style has its block taken with the theirs pane's glyph (no base
// section written), after the three panes were scrolled together from the result and back
// from a side.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { CONTROL, makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';
import { boxOf, clickAt, sizeWindow, wheel, windowShot, writeSettings, writeWorkspaces } from './viewSupport';

const crlf = (...lines: string[]) => lines.map((l) => `${l}\r\n`).join('');

/**
 * A repository in the middle of merging `feature` into `main`, stopped by conflicts in
 * notes.txt and in app.ts (whose lines end with CRLF).
 */
function conflictingMerge(project: string): void {
  const git = (...args: string[]) => execFileSync('git', args, { cwd: project, stdio: 'pipe' });
  const write = (name: string, text: string) => writeFileSync(join(project, name), text);
  git('init', '-q', '-b', 'main');
  git('config', 'user.name', 'E2E');
  git('config', 'user.email', 'e2e@example.com');
  git('config', 'core.autocrlf', 'false');
  write('notes.txt', 'line 1\nline 2\nline 3\n');
  write('app.ts', crlf('export const a = 1;', 'export const b = 2;', 'export const c = 3;'));
  git('add', '-A');
  git('commit', '-q', '-m', 'start');
  git('switch', '-q', '-c', 'feature');
  write('notes.txt', 'line 1\nline 2 from feature\nline 3\n');
  write('app.ts', crlf('export const a = 1;', "export const b = 'feature';", 'export const c = 3;'));
  git('commit', '-q', '-am', 'feature work');
  git('switch', '-q', 'main');
  write('notes.txt', 'line 1\nline 2 on main\nline 3\n');
  write('app.ts', crlf('export const a = 1;', "export const b = 'main';", 'export const c = 3;'));
  git('commit', '-q', '-am', 'main work');
  try {
    git('merge', 'feature');
  } catch {
    // Stopped by the conflicts, as meant.
  }
}

const numbered = (changed: string) => Array.from({ length: 200 }, (_, i) => (i === 99 ? changed : `line ${i + 1}`) + '\n').join('');

/**
 * A second repository in the middle of a merge, written in Git's zdiff3 style (a base
 * section in every block): one conflict at line 100 of a 200-line file.
 */
function conflictingZdiff3Merge(project: string): void {
  mkdirSync(project, { recursive: true });
  const git = (...args: string[]) => execFileSync('git', args, { cwd: project, stdio: 'pipe' });
  const write = (text: string) => writeFileSync(join(project, 'long.txt'), text);
  git('init', '-q', '-b', 'main');
  git('config', 'user.name', 'E2E');
  git('config', 'user.email', 'e2e@example.com');
  git('config', 'merge.conflictStyle', 'zdiff3');
  write(numbered('line 100'));
  git('add', '-A');
  git('commit', '-q', '-m', 'start');
  git('switch', '-q', '-c', 'feature');
  write(numbered('line 100 from feature'));
  git('commit', '-q', '-am', 'feature work');
  git('switch', '-q', 'main');
  write(numbered('line 100 on main'));
  git('commit', '-q', '-am', 'main work');
  try {
    git('merge', 'feature');
  } catch {
    // Stopped by the conflict, as meant.
  }
}

const dialog = `//div[@role='dialog'][@aria-label='Resolve Merge Conflicts']`;
const fileButton = (file: string, name: string) => `${dialog}//li[@data-conflict-file='${file}']//button[normalize-space()='${name}']`;
const editor = `//div[@data-testid='conflict-editor']`;

describe.each([
  ['default-dark', 'dark', 800, 600, 1600, 1000],
  ['default-light', 'light', 1600, 1000, 800, 600],
])('resolving a conflicting merge in %s', (theme, look, width, height, otherWidth, otherHeight) => {
  let fixture: Fixture;
  let app: AppSession;
  let page: Page;
  const git = (...args: string[]) => execFileSync('git', args, { cwd: fixture.project, encoding: 'utf8' });
  const text = () => page.script<string>('return document.body.innerText');
  // The code editor draws its lenses anew after a layout (a resize, an edit), so the lens
  // found may be replaced before the click: it is found again then.
  const clickLens = (lens: string) =>
    waitFor(
      async () => {
        try {
          await clickAt(page, lens, (await boxOf(page, lens)).width / 2);
          return true;
        } catch (e) {
          if (String(e).includes('stale element')) return false;
          throw e;
        }
      },
      20_000,
      `a click on ${lens}`,
    );
  const shotsAtBothSizes = async (name: string) => {
    await windowShot(app, `conflicts/${name}-${look}-${width}x${height}`);
    await sizeWindow(app, page, otherWidth, otherHeight);
    await windowShot(app, `conflicts/${name}-${look}-${otherWidth}x${otherHeight}`);
    await sizeWindow(app, page, width, height);
  };

  beforeAll(async () => {
    fixture = makeFixture('conflicts', 'Alpha');
    conflictingMerge(fixture.project);
    // One shell terminal, so that no agent picker opens over the window.
    writeWorkspaces(
      fixture.dataHome,
      [{ id: fixture.workspaceId, name: 'Alpha', path: fixture.project }],
      [{ id: '7a1b2c3d-0000-4000-8000-000000000001', workspaceId: fixture.workspaceId, title: 'Terminal 1' }],
    );
    writeSettings(fixture.dataHome, theme);
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    page = new Page(app);
    await page.find(`//li[.//span[normalize-space()='Alpha']]`);
    await sizeWindow(app, page, width, height);
  });

  afterAll(async () => {
    await app?.stop();
    if (fixture) removeFixture(fixture);
  });

  it('"Theirs" settles one file, the editor\'s code lens the other (undone with Ctrl+Z and taken again), and "Complete Merge" commits the merge', async () => {
    // The Git Lens panel opens the dialog this way when an operation stops with conflicts.
    await page.script('window.__kelvraConflicts.open(arguments[0])', [fixture.project]);
    await page.find(`${dialog}//*[normalize-space()='Conflicted Files (2)']`, 20_000);
    // The operation in progress, where the backend can tell it.
    const operation = await app.invoke<string | null>('git_lens_operation', { rootPath: fixture.project }).catch(() => undefined);
    if (operation !== undefined) {
      expect(operation).toBe('merge');
      expect(await text()).toContain('Merge in progress');
    }
    await shotsAtBothSizes('dialog');

    await page.click(fileButton('notes.txt', 'Theirs'));
    await page.find(`${dialog}//*[normalize-space()='Conflicted Files (1)']`, 20_000);
    await page.find(`${dialog}//li[@data-resolved-file='notes.txt']`);

    await page.click(fileButton('app.ts', 'Resolve'));
    await page.find(`${editor}[@data-ready='true']`, 60_000);
    const lens = `${editor}//section[@data-conflict-pane='result']//a[normalize-space()='Accept Ours']`;
    await page.find(lens, 20_000);
    expect(await text()).toContain('(1 remaining)');
    // The side panes show where the block comes from, with a glyph that takes that side.
    await page.find(`${editor}//section[@data-conflict-pane='ours']//*[contains(@class, 'conflict-glyph-ours')]`);
    await page.find(`${editor}//section[@data-conflict-pane='theirs']//*[contains(@class, 'conflict-glyph-theirs')]`);
    await shotsAtBothSizes('editor');

    await clickLens(lens);
    await page.find(`${editor}//*[normalize-space()='All conflicts in this file have been resolved.']`, 20_000);
    // The lens's edit is undone like any other: Ctrl+Z in the result brings the block back.
    await page.click(`${editor}//section[@data-conflict-pane='result']//div[contains(@class, 'view-lines')]`);
    await app.client.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: CONTROL },
          { type: 'keyDown', value: 'z' },
          { type: 'keyUp', value: 'z' },
          { type: 'keyUp', value: CONTROL },
        ],
      },
    ]);
    await app.client.releaseActions();
    await waitFor(async () => (await text()).includes('(1 remaining)'), 20_000, 'the block back after Ctrl+Z');
    await clickLens(lens);
    await page.find(`${editor}//*[normalize-space()='All conflicts in this file have been resolved.']`, 20_000);
    await page.click(`${editor}//button[normalize-space()='Save & Resolve']`);
    await page.find(`${dialog}//*[normalize-space()='All Conflicts Resolved']`, 20_000);
    await page.find(`${dialog}//li[@data-resolved-file='app.ts']`);

    await page.click(`${dialog}//button[normalize-space()='Complete Merge']`);
    await waitFor(async () => !(await text()).includes('Resolve Merge Conflicts'), 20_000, 'the dialog to close');

    expect(git('log', '-1', '--format=%P').trim().split(' ')).toHaveLength(2);
    expect(git('log', '-1', '--format=%s').trim()).toBe("Merge branch 'feature'");
    expect(git('status', '--porcelain')).toBe('');
    expect(readFileSync(join(fixture.project, 'notes.txt'), 'utf8')).toBe('line 1\nline 2 from feature\nline 3\n');
    expect(readFileSync(join(fixture.project, 'app.ts'), 'utf8')).toBe(
      crlf('export const a = 1;', "export const b = 'main';", 'export const c = 3;'),
    );
  });

  it('a zdiff3 block is taken from the theirs pane\'s glyph without its base section; the panes scroll together both ways', async () => {
    const second = join(fixture.dataHome, 'second');
    conflictingZdiff3Merge(second);
    expect(readFileSync(join(second, 'long.txt'), 'utf8')).toContain('|||||||');
    await page.script('window.__kelvraConflicts.open(arguments[0])', [second]);
    await page.click(fileButton('long.txt', 'Resolve'), 20_000);
    await page.find(`${editor}[@data-ready='true']`, 60_000);

    // The first line number shown whole in each pane (ours, result, theirs).
    const firstLines = () =>
      page.script<number[]>(
        `return ['ours', 'result', 'theirs'].map((pane) => {
           const section = document.querySelector('[data-conflict-pane="' + pane + '"]');
           const top = section.querySelector('.monaco-editor').getBoundingClientRect().top;
           let best = null, bestTop = Infinity;
           for (const n of section.querySelectorAll('.line-numbers')) {
             const t = n.getBoundingClientRect().top;
             const number = n.textContent.trim();
             if (number !== '' && t >= top - 1 && t < bestTop) { bestTop = t; best = Number(number); }
           }
           return best;
         });`,
      );
    const centre = async (pane: string) => {
      const box = await boxOf(page, `${editor}//section[@data-conflict-pane='${pane}']`);
      return [Math.floor(box.left + box.width / 2), Math.floor(box.top + box.height / 2)] as const;
    };
    const inStep = (above: number) =>
      waitFor(
        async () => {
          const lines = await firstLines();
          const [ours, result, theirs] = lines;
          if (ours !== result || result !== theirs || result <= above) throw new Error(`first lines ${lines.join(', ')}`);
          return result;
        },
        20_000,
        'the three panes at one line',
      );
    const [rx, ry] = await centre('result');
    // Both places lie above the block, where the three panes number their lines alike.
    await wheel(page, rx, ry, 0, 800);
    const down = await inStep(30);
    const [tx, ty] = await centre('theirs');
    await wheel(page, tx, ty, 0, -160);
    await waitFor(async () => (await inStep(10)) < down, 20_000, 'the panes back up with the theirs pane');
    // The block into view.
    await wheel(page, rx, ry, 0, 560);

    const glyph = `${editor}//section[@data-conflict-pane='theirs']//*[contains(@class, 'conflict-glyph-theirs')]`;
    await clickAt(page, glyph, (await boxOf(page, glyph)).width / 2);
    await page.find(`${editor}//*[normalize-space()='All conflicts in this file have been resolved.']`, 20_000);
    await page.click(`${editor}//button[normalize-space()='Save & Resolve']`);
    await page.find(`${dialog}//*[normalize-space()='All Conflicts Resolved']`, 20_000);
    expect(readFileSync(join(second, 'long.txt'), 'utf8')).toBe(numbered('line 100 from feature'));
    await page.click(`${dialog}//button[normalize-space()='Close']`);
  });
});
