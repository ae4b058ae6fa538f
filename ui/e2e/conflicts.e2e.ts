// Resolving a conflicting merge in a real repository with real pointer clicks, in a dark
// theme at 800×600 and a light one at 1600×1000: the "Resolve Merge Conflicts" dialog
// lists both conflicted files, "Theirs" settles one, the other is resolved in the
// three-pane editor with the "Accept Ours" code lens and "Save & Resolve" (its CRLF line
// ends kept), and "Complete Merge" makes the merge commit. With KELVRA_E2E_SHOTS set,
// pictures of the dialog and the editor at both sizes are saved under conflicts/.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';
import { boxOf, clickAt, sizeWindow, windowShot, writeSettings, writeWorkspaces } from './viewSupport';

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

  it('"Theirs" settles one file, the editor\'s code lens the other, and "Complete Merge" commits the merge', async () => {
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

    // The code editor draws its lenses anew after a layout (the window was just resized), so
    // the element found may be replaced before the click: found again then.
    await waitFor(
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
      'a click on the "Accept Ours" lens',
    );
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
});
