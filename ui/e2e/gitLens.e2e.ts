// The Git Lens panel in the real app on a real repository, at 800×600 and at 1600×1000,
// with real pointer clicks: the header's button opens it on the graph; the branch switcher
// switches branch (the sidebar's branch label follows); merging a branch from a card's
// "Branch actions" menu adds a merge commit that the graph shows with its two lanes; a
// merge that conflicts opens the conflict dialog. With KELVRA_E2E_SHOTS set, pictures of
// every tab in a dark and a light theme are saved under gitlens/.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';
import { sizeWindow, windowShot, writeWorkspaces } from './viewSupport';

const WORKSPACE = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a01';
const TERMINAL = '7a1b2c3d-0000-4000-8000-000000000001';

/**
 * main with a few commits; `side` (a branch to switch to), `clean` (touches its own file:
 * merges without conflict) and `feature` (changes the line main changed: conflicts); a
 * file changed in the work tree for the Changes tab.
 */
function gitLensFixture(): Fixture {
  const f = makeFixture('gitlens', 'Lens');
  const git = (...args: string[]) =>
    execFileSync('git', ['-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', ...args], { cwd: f.project, stdio: 'pipe' }).toString();
  const commit = (file: string, text: string, message: string) => {
    writeFileSync(join(f.project, file), text);
    git('add', file);
    git('commit', '-q', '-m', message);
  };
  git('init', '-q', '-b', 'main');
  git('config', 'user.name', 'E2E');
  git('config', 'user.email', 'e2e@example.com');
  commit('shared.txt', 'one\ntwo\nthree\n', 'Start the project');
  commit('notes.md', '# Notes\n', 'Add notes');
  git('branch', 'feature');
  git('branch', 'clean');
  git('branch', 'side');
  commit('shared.txt', 'one\nTWO on main\nthree\n', 'Change two on main');
  git('switch', '-q', 'feature');
  commit('shared.txt', 'one\ntwo on feature\nthree\n', 'Change two on feature');
  git('switch', '-q', 'clean');
  commit('clean.txt', 'clean\n', 'Add a clean file');
  git('switch', '-q', 'side');
  commit('side.txt', 'side\n', 'Work on the side');
  git('switch', '-q', 'main');
  writeFileSync(join(f.project, 'notes.md'), '# Notes\nA line not yet committed.\n');
  writeWorkspaces(f.dataHome, [{ id: WORKSPACE, name: 'Lens', path: f.project }], [{ id: TERMINAL, workspaceId: WORKSPACE, title: 'Terminal 1' }]);
  return f;
}

const panel = `//section[@data-testid='gitlens-panel']`;
const card = (branch: string) => `${panel}//div[@data-worktree-branch='${branch}']`;
// The switcher is disabled while a switch (with the load after it) runs.
const switcher = `${panel}//button[@title='Switch branch' and not(@disabled)]`;
const tab = (name: string) => `${panel}//button[@role='tab' and normalize-space()='${name}']`;

describe.each([
  [800, 600],
  [1600, 1000],
])('the Git Lens panel at %i×%i', (width, height) => {
  let fixture: Fixture;
  let app: AppSession;
  let page: Page;
  const size = `${width}x${height}`;
  const git = (...args: string[]) => execFileSync('git', args, { cwd: fixture.project, stdio: 'pipe' }).toString().trim();
  const branchChip = () => page.script<string>(`return document.querySelector('[data-testid="gitlens-branch"]')?.textContent ?? ''`);
  const rowSubjects = () =>
    page.script<string[]>(`return [...document.querySelectorAll('[data-testid="commit-graph"] [data-commit]')].map((r) => r.querySelector('span[title]:not([class*="rounded"])')?.textContent ?? r.textContent)`);

  const openPanel = async () => {
    await page.click(`//button[@title='Git Lens']`);
    await page.find(`${panel}//*[@data-testid='commit-graph']//*[@data-commit]`, 20_000);
  };

  beforeAll(async () => {
    fixture = gitLensFixture();
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    page = new Page(app);
    await page.find(`//button[@title='Git Lens']`);
    await sizeWindow(app, page, width, height);
  });

  afterAll(async () => {
    await app?.stop();
    if (fixture) removeFixture(fixture);
  });

  it('opens from the header on the graph of the repository', async () => {
    await openPanel();
    expect(await branchChip()).toContain('main');
    const subjects = await rowSubjects();
    expect(subjects.length).toBe(6);
    expect(subjects.join('\n')).toContain('Change two on feature');
    // The panel lies inside the window, inset from its edges.
    const box = await page.script<{ left: number; top: number; right: number }>(
      `const r = document.querySelector('[data-testid="gitlens-panel"]').getBoundingClientRect(); return { left: r.left, top: r.top, right: innerWidth - r.right };`,
    );
    expect([box.left, box.top, box.right]).toEqual([24, 24, 24]);
  });

  it('switches branch through the branch switcher', async () => {
    await page.click(switcher);
    await page.click(`${panel}//button[@data-branch-option='side']`);
    await waitFor(async () => (await branchChip()).includes('side'), 20_000, 'the panel on side');
    expect(git('branch', '--show-current')).toBe('side');
    await page.click(switcher);
    await page.click(`${panel}//button[@data-branch-option='main']`);
    await waitFor(async () => (await branchChip()).includes('main'), 20_000, 'the panel on main again');
    expect(git('branch', '--show-current')).toBe('main');
  });

  it('merges a branch from its card; the graph shows the merge commit', async () => {
    await page.click(tab('Worktrees'));
    await page.click(`${card('clean')}//button[@aria-label='Branch actions' and not(@disabled)]`);
    await page.click(`${card('clean')}//button[@role='menuitem' and normalize-space()="Merge 'clean' into 'main'"]`);
    await page.find(`${panel}//*[@data-testid='gitlens-result']`, 20_000);
    await page.click(tab('Graph'));
    await waitFor(async () => (await rowSubjects()).some((s) => s.includes("Merge branch 'clean'")), 20_000, 'the merge commit in the graph');
    expect(git('log', '-1', '--format=%P').split(' ')).toHaveLength(2);
    // Its row's dot sits in lane 0 and the graph has a second lane for the merged branch.
    const lanes = await page.script<number[]>(
      `return [...document.querySelectorAll('[data-testid="commit-graph"] circle[data-dot]')].map((c) => Number(c.getAttribute('cx')))`,
    );
    expect(lanes[0]).toBe(12);
    expect(new Set(lanes).size).toBeGreaterThan(1);
  });

  it('a merge that conflicts opens the conflict dialog', async () => {
    await page.click(tab('Worktrees'));
    await page.click(`${card('feature')}//button[@aria-label='Branch actions' and not(@disabled)]`);
    await page.click(`${card('feature')}//button[@role='menuitem' and normalize-space()="Merge 'feature' into 'main'"]`);
    await page.find(`//*[@role='dialog' and @aria-label='Resolve Merge Conflicts']`, 20_000);
    expect(git('diff', '--name-only', '--diff-filter=U')).toBe('shared.txt');
    expect(await page.script<string>(`return document.querySelector('[data-testid="gitlens-result"]').textContent`)).toContain('CONFLICT');
    await windowShot(app, `gitlens/${size}-dark-conflict-dialog`);
    await page.click(`//*[@role='dialog' and @aria-label='Resolve Merge Conflicts']//button[normalize-space()='Close']`);
    await page.find(`${panel}//button[normalize-space()='Resolve Conflicts']`);
    git('merge', '--abort');
    await page.click(`${panel}//button[@aria-label='Refresh Git Lens']`);
  });

  it('pictures of every tab in a dark and a light theme', async () => {
    if (!process.env.KELVRA_E2E_SHOTS) return;
    for (const theme of ['dark', 'light']) {
      if (theme === 'light') {
        await page.click(`${panel}//button[@aria-label='Close Git Lens']`);
        await page.click(`//button[@title='Settings']`);
        await page.click(`//*[@role='dialog']//button[normalize-space()='Theme']`);
        await page.click(`//*[@role='dialog']//button[.//*[normalize-space()='Default Light']]`);
        await page.click(`//*[@role='dialog']//button[@aria-label='Close']`);
        await openPanel();
      }
      for (const name of ['Graph', 'History', 'Changes', 'Worktrees']) {
        await page.click(tab(name));
        await windowShot(app, `gitlens/${size}-${theme}-${name.toLowerCase()}`);
      }
      await page.click(tab('Graph'));
      await page.click(`${panel}//button[starts-with(@aria-label, 'Cherry-pick ')]`);
      await windowShot(app, `gitlens/${size}-${theme}-cherry-pick`);
      await page.click(`//button[@aria-label='Close cherry-pick dialog']`);
    }
  });
});
