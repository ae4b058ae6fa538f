// The sidebar and the workspace dialog as a user meets them at 800×600 and at 1600×1000,
// with real pointer clicks and key presses: a folder outside Git shows no branch (its
// workspace row and the Source section), a repository its own; "Name is required" goes as
// soon as a name is typed; a file removed by a command typed into a terminal leaves the
// source tree when the pointer comes to it. With KELVRA_E2E_SHOTS set, pictures of the
// window are saved under branch-label/, workspace-dialog/ and source-tree/.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ENTER, makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';
import { sizeWindow, typeKeys, windowShot, writeWorkspaces } from './viewSupport';

const PLAIN = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a11';
const REPO = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a12';
const PLAIN_TERMINAL = '7a1b2c3d-0000-4000-8000-000000000011';
const REPO_TERMINAL = '7a1b2c3d-0000-4000-8000-000000000012';

interface SidebarFixture extends Fixture {
  plain: string;
  repo: string;
}

/** "Plain": a folder outside Git with three files (the active workspace); "Repo": a repository on branch "trunk". */
function sidebarFixture(): SidebarFixture {
  const f = makeFixture('sidebar-views', 'Plain');
  const plain = join(f.dataHome, 'plain');
  const repo = f.project;
  mkdirSync(plain, { recursive: true });
  for (const name of ['doomed.txt', 'kept.txt', 'notes.md']) writeFileSync(join(plain, name), `${name}\n`);
  execFileSync('git', ['init', '-q', '-b', 'trunk'], { cwd: repo });
  execFileSync('git', ['-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '--allow-empty', '-m', 'start'], { cwd: repo });
  writeWorkspaces(
    f.dataHome,
    [
      { id: PLAIN, name: 'Plain', path: plain },
      { id: REPO, name: 'Repo', path: repo, color: '#22c55e' },
    ],
    [
      { id: PLAIN_TERMINAL, workspaceId: PLAIN, title: 'Terminal 1' },
      { id: REPO_TERMINAL, workspaceId: REPO, title: 'Terminal 1' },
    ],
  );
  return { ...f, plain, repo };
}

const workspaceRow = (name: string) => `//li[.//span[normalize-space()='${name}']]`;

describe.each([
  [800, 600],
  [1600, 1000],
])('the sidebar at %i×%i', (width, height) => {
  let fixture: SidebarFixture;
  let app: AppSession;
  let page: Page;
  const size = `${width}x${height}`;

  const sidebar = () =>
    page.script<{ rows: Record<string, string | null>; source: string | null; tree: string[] }>(
      `const rows = {};
       for (const li of document.querySelectorAll('li[data-active], li.group')) {
         const name = li.querySelector('span[title]')?.textContent;
         if (name) rows[name] = li.querySelector('[data-testid="branch-label"]')?.textContent ?? null;
       }
       return {
         rows,
         source: document.querySelector('[data-testid="source-branch"]')?.textContent ?? null,
         tree: [...document.querySelectorAll('[data-testid="source-section"] li[title]')].map((li) => li.getAttribute('title')),
       };`,
    );

  beforeAll(async () => {
    fixture = sidebarFixture();
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    page = new Page(app);
    await page.find(workspaceRow('Plain'));
    // The terminal's text is read from the DOM renderer's rows.
    await page.useDomRenderer();
    await page.find(workspaceRow('Plain'));
    await sizeWindow(app, page, width, height);
  });

  afterAll(async () => {
    await app?.stop();
    if (fixture) removeFixture(fixture);
  });

  it('a folder outside Git shows no branch, in its row and in the Source section; a repository shows its own', async () => {
    const plain = await waitFor(
      async () => {
        const s = await sidebar();
        return s.rows.Repo === 'trunk' && s.tree.includes('doomed.txt') ? s : undefined;
      },
      20_000,
      'the branch labels and the tree',
    );
    expect(plain!.rows).toEqual({ Plain: null, Repo: 'trunk' });
    expect(plain!.source).toBeNull();
    await windowShot(app, `branch-label/${size}-folder-outside-git`);

    await page.click(workspaceRow('Repo'));
    await waitFor(async () => (await sidebar()).source === 'trunk', 20_000, "the repository's branch in the Source section");
    await page.click(workspaceRow('Plain'));
    await waitFor(async () => (await sidebar()).tree.includes('kept.txt'), 20_000, "Plain's tree");
    expect((await sidebar()).source).toBeNull();
  });

  it('"Name is required" goes as soon as a name is typed', async () => {
    await page.click(`//button[@title='New Workspace']`);
    const dialog = `//div[@role='dialog' and @aria-label='New Workspace']`;
    await page.click(`${dialog}//button[normalize-space()='Create']`);
    const error = `${dialog}//span[normalize-space()='Name is required']`;
    await page.find(error);
    await windowShot(app, `workspace-dialog/${size}-name-required`);
    // The name field has the focus back: the name is typed there.
    await typeKeys(page, 'Parser');
    await waitFor(async () => (await app.client.findElements('xpath', error)).length === 0, 10_000, 'the error to go');
    expect(await page.script<string>(`return document.querySelector('input[placeholder="My Project"]').value`)).toBe('Parser');
    await windowShot(app, `workspace-dialog/${size}-name-typed`);
    await page.click(`${dialog}//button[normalize-space()='Cancel']`);
  });

  it('a file removed by a command typed into a terminal leaves the source tree when the pointer comes to it', async () => {
    await page.waitForTerminalText(PLAIN_TERMINAL, 'e2e$', 30_000);
    await page.click(`//div[@id='terminal-${PLAIN_TERMINAL}']`);
    await typeKeys(page, `rm doomed.txt${ENTER}`);
    await waitFor(async () => !existsSync(join(fixture.plain, 'doomed.txt')), 10_000, 'the file removed');
    await page.waitForTerminalText(PLAIN_TERMINAL, /rm doomed\.txt\s*\n\s*e2e\$/);
    expect((await sidebar()).tree).toContain('doomed.txt');
    await page.hover(`//div[@data-testid='source-section']//li[@title='kept.txt']`);
    await waitFor(async () => !(await sidebar()).tree.includes('doomed.txt'), 10_000, 'the removed file to leave the tree');
    expect((await sidebar()).tree).toEqual(['kept.txt', 'notes.md']);
    await windowShot(app, `source-tree/${size}-file-removed`);
  });
});
