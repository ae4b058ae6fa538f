// The review panel as a user meets it at 800×600 and at 1600×1000, with real pointer
// clicks: a feed item's file filters the tree of its own project only; in a workspace with
// several source folders the panel, lying over the terminals, offers their folders and the
// folder picker instead of a dead end; dragged wide it still leaves part of the terminal
// area in reach; long lines of the side-by-side diff wrap in both columns, or scroll
// sideways together. With KELVRA_E2E_SHOTS set, pictures of the window are saved under
// review-filter/, review-source-path/ and diff-wrap/.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { prepareRepository } from './reviewRepository';
import { makeFixture, Page, removeFixture, storedTerminals, type Fixture } from './terminalSupport';
import { boxOf, clickAt, drag, reachable, sizeWindow, wheel, windowShot, writeDocument, writeWorkspaces } from './viewSupport';
import { xdotool } from './x11';

const ALPHA = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a01';
const BETA = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a02';
const MULTI = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a03';
const terminalId = (n: number) => `7a1b2c3d-0000-4000-8000-00000000000${n}`;
const LONG_LINE = (i: number) => `export const message${i} = 'a long line of text that runs well past the width of a narrow diff column ${i}';\n`;

interface ReviewFixture extends Fixture {
  beta: string;
  home: string;
}

/**
 * Alpha: a repository changed in every way (and a file of long lines changed at its third
 * line), one terminal; Beta: a folder outside Git, one terminal; Multi: several source
 * folders, one terminal without a folder and one in Alpha's. A feed item names Alpha's
 * README.md.
 */
function reviewFixture(): ReviewFixture {
  const f = makeFixture('review-views', 'Alpha');
  const beta = join(f.dataHome, 'beta');
  mkdirSync(join(beta, 'lib'), { recursive: true });
  writeFileSync(join(beta, 'main.c'), 'int main(void) { return 0; }\n');
  writeFileSync(join(beta, 'lib', 'util.c'), 'int util(void) { return 1; }\n');
  writeFileSync(join(f.project, 'long.ts'), Array.from({ length: 8 }, (_, i) => LONG_LINE(i + 1)).join(''));
  prepareRepository(f.project);
  writeFileSync(
    join(f.project, 'long.ts'),
    Array.from({ length: 8 }, (_, i) => (i === 2 ? LONG_LINE(3).replace('narrow diff column', 'narrow column, changed at its very end') : LONG_LINE(i + 1))).join(''),
  );
  writeWorkspaces(
    f.dataHome,
    [
      { id: ALPHA, name: 'Alpha', path: f.project },
      { id: BETA, name: 'Beta', path: beta, color: '#22c55e' },
      { id: MULTI, name: 'Multi', multiSource: true, color: '#f59e0b' },
    ],
    [
      { id: terminalId(1), workspaceId: ALPHA, title: 'Terminal 1' },
      { id: terminalId(2), workspaceId: BETA, title: 'Terminal 1' },
      { id: terminalId(3), workspaceId: MULTI, title: 'No folder yet' },
      { id: terminalId(4), workspaceId: MULTI, title: 'In Alpha', sourcePath: f.project },
    ],
  );
  writeDocument(f.dataHome, 'activity', {
    items: [
      {
        id: 'b8a1c2d3-0000-4000-8000-000000000001',
        kind: 'file-modified',
        workspaceId: ALPHA,
        workspaceName: 'Alpha',
        agentLabel: 'Codex',
        rootPath: f.project,
        relativePath: 'README.md',
        read: false,
        createdAt: new Date().toISOString(),
      },
    ],
    settings: { maxItems: 100, includeTerminalCompletions: true, includeFileChanges: true, markReadOnOpen: false, desktopNotifications: false },
  });
  return { ...f, beta, home: f.env.HOME };
}

const workspaceRow = (name: string) => `//li[.//span[normalize-space()='${name}']]`;
const panel = `//aside[@data-testid='review-panel']`;

describe.each([
  [800, 600],
  [1600, 1000],
])('the review panel at %i×%i', (width, height) => {
  let fixture: ReviewFixture;
  let app: AppSession;
  let page: Page;
  const size = `${width}x${height}`;

  /** Clicks a workspace row: at its left end, the part the panel never covers. */
  const openWorkspace = (name: string) => clickAt(page, workspaceRow(name), 24);
  const panelState = () =>
    page.script<{ state: string; filter: string | null; tree: string[]; root: string }>(
      `const q = (s) => document.querySelector(s);
       return {
         state: q('[data-testid="review-state"]')?.innerText ?? '',
         filter: q('input[aria-label="Filter files"]')?.value ?? null,
         tree: [...document.querySelectorAll('[role=tree] [data-tree-path]')].map((e) => e.dataset.treePath),
         root: q('[data-testid="review-branch-row"]') ? 'repository' : (q('[data-testid="review-panel"]')?.innerText.includes('File preview') ? 'preview' : ''),
       };`,
    );

  beforeAll(async () => {
    fixture = reviewFixture();
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    page = new Page(app);
    await page.find(workspaceRow('Alpha'));
    await sizeWindow(app, page, width, height);
  });

  afterAll(async () => {
    await app?.stop();
    if (fixture) removeFixture(fixture);
  });

  it("a feed item's file filters its own project's tree; the next project's tree is unfiltered", async () => {
    await page.click(`//button[@title='AI Activity']`);
    await page.click(`//*[@data-activity-item]`);
    await waitFor(async () => (await panelState()).filter === 'README.md', 20_000, 'the tree filtered to the feed item');
    expect((await panelState()).tree).toEqual(['README.md']);

    await openWorkspace('Beta');
    const beta = (await waitFor(
      async () => {
        const s = await panelState();
        return s.tree.includes('main.c') ? s : undefined;
      },
      20_000,
      "Beta's tree",
    ))!;
    expect(beta.filter).toBe('');
    expect(beta.tree).toEqual(['lib', 'main.c']);
    expect(await page.script<string>('return document.body.innerText')).not.toContain('No files match this filter.');
    await windowShot(app, `review-filter/${size}-next-project`);
  });

  it('without a source path it lists the terminals: "Review" reviews one\'s folder, "Choose source path" picks one', async () => {
    await openWorkspace('Multi');
    await page.find(`${panel}//*[normalize-space()='Choose a source path for the active terminal.']`);
    await page.find(`${panel}//li[@data-review-terminal='${terminalId(4)}']`);
    await windowShot(app, `review-source-path/${size}-terminals-offered`);

    // "Review": the terminal with a folder becomes the active one and the panel reviews it.
    await page.click(`${panel}//li[@data-review-terminal='${terminalId(4)}']//button[normalize-space()='Review']`);
    await waitFor(async () => (await panelState()).root === 'repository', 20_000, "Alpha's changes");
    expect(storedTerminals(fixture).activeSessionId).toBe(terminalId(4));

    // Back to the terminal without a folder (its tab, with the panel hidden), then "Choose
    // source path": the folder picker, where the home folder is chosen.
    await page.click(`//button[normalize-space()='Hide review panel']`);
    await page.click(`//div[@role='tab' and @title='No folder yet']`);
    await page.click(`//button[@title='Show review panel']`);
    await page.click(`${panel}//li[@data-review-terminal='${terminalId(3)}']//button[normalize-space()='Choose source path']`);
    const chooser = await waitFor(async () => xdotool('search', '--name', 'Select Source Path').split('\n')[0], 10_000, 'the folder chooser');
    xdotool('windowfocus', '--sync', chooser);
    xdotool('key', '--clearmodifiers', 'alt+Home');
    await waitFor(
      async () => {
        try {
          xdotool('key', '--clearmodifiers', 'alt+s');
        } catch {
          // the chooser has gone
        }
        return storedTerminals(fixture).sessions.find((s) => s.id === terminalId(3))?.sourcePath === fixture.home;
      },
      15_000,
      'the terminal moved to the chosen folder',
    );
    await waitFor(async () => (await panelState()).tree.includes('.profile'), 20_000, 'the chosen folder in the panel');
    expect(storedTerminals(fixture).activeSessionId).toBe(terminalId(3));
    await windowShot(app, `review-source-path/${size}-folder-chosen`);
  });

  it('dragged as wide as it goes, the panel leaves part of the terminal area and its tab in reach', async () => {
    await openWorkspace('Alpha');
    const handle = await boxOf(page, `//*[@title='Resize review panel']`);
    const y = Math.floor(handle.top + handle.height / 2);
    await drag(page, [Math.floor(handle.left + handle.width / 2), y], [5, y]);
    const panelBox = await boxOf(page, panel);
    const area = await boxOf(page, `//div[@id='terminal-pane-grid']`);
    if (width === 800) {
      // The panel's least width covers the whole terminal area here.
      expect(Math.round(panelBox.width)).toBe(720);
    } else {
      expect(Math.round(panelBox.width)).toBe(1600 - 224 - 240);
      expect(Math.round(panelBox.left - area.left)).toBe(240);
      // The pane column's left part and the first part of its tab stay in sight and take clicks.
      const tab = `//div[@role='tab' and @title='Terminal 1']`;
      expect(await reachable(page, `//div[@data-terminal-pane='${terminalId(1)}']//*[@data-pane-title]`)).toBe(false);
      expect(await reachable(page, `//div[@data-terminal-pane='${terminalId(1)}']//*[@data-pane-title]`, 10)).toBe(true);
      await clickAt(page, tab, 20);
      await waitFor(async () => storedTerminals(fixture).activeSessionId === terminalId(1), 10_000, 'the tab clicked beside the panel');
      await windowShot(app, `review-source-path/${size}-widest`);
    }
    // Back to the usual width.
    const now = await boxOf(page, `//*[@title='Resize review panel']`);
    await drag(page, [Math.floor(now.left + now.width / 2), y], [Math.floor(width * 0.48), y]);
  });

  it('long lines wrap in both columns, rows aligned; without wrapping both columns scroll sideways together', async () => {
    await page.click(`//button[normalize-space()='Review changes']`);
    await page.click(`//button[@data-review-file='long.ts']`);
    await waitFor(() => page.script<boolean>(`return document.querySelector('.changes-code-viewer')?.dataset.anchors === '2'`), 20_000, 'the diff of long.ts');
    const rows = () =>
      page.script<{ old: number[]; new: number[]; cut: boolean; height: number }>(
        `const side = (s) => [...document.querySelectorAll('[data-side="' + s + '"] [data-row]')].slice(0, 8);
         const tops = (s) => side(s).map((r) => r.getBoundingClientRect().top);
         const cut = side('new').concat(side('old')).some((r) => r.scrollHeight > r.clientHeight + 1 || r.scrollWidth > r.clientWidth + 1);
         return { old: tops('old'), new: tops('new'), cut, height: side('new')[2].getBoundingClientRect().height };`,
      );
    await waitFor(async () => (await rows()).height > 40, 10_000, 'the long changed line wrapped');
    const wrapped = await rows();
    expect(wrapped.new).toEqual(wrapped.old);
    expect(wrapped.cut).toBe(false);
    expect(await page.script<boolean>(`return document.querySelector('[data-side="new"] [data-row="2"]').innerText.includes('changed at its very end')`)).toBe(true);
    await windowShot(app, `diff-wrap/${size}-wrapped`);

    await page.click(`//button[@title='Wrap lines']`);
    await waitFor(async () => (await rows()).height < 20, 10_000, 'rows of one line');
    const column = await boxOf(page, `//div[@data-side='new']`);
    await wheel(page, Math.floor(column.left + column.width / 2), Math.floor(column.top + 40), 400, 0);
    const lefts = (await waitFor(
      async () => {
        const [o, n] = await page.script<number[]>(`return ['old', 'new'].map((s) => document.querySelector('[data-side="' + s + '"]').scrollLeft)`);
        return n > 100 && Math.abs(o - n) < 1 ? [o, n] : undefined;
      },
      10_000,
      'both columns scrolled sideways together',
    ))!;
    expect(lefts[0]).toBe(lefts[1]);
    await windowShot(app, `diff-wrap/${size}-scrolled-sideways`);
    await page.click(`//button[@title='Wrap lines']`);
  });
});
