// Where the keys go, typed with the real keyboard (WebDriver key actions to whatever has
// the focus, never to a chosen element) after real pointer clicks: a terminal started from
// the agent picker takes the keyboard as soon as its widget exists; a closed dialog gives
// it back to the terminal, not to the button that opened the dialog; selecting a workspace
// gives it to that workspace's terminal.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ENTER, ESCAPE, makeFixture, Page, removeFixture, storedTerminals, windowPicture, type Fixture } from './terminalSupport';

const APP_ID = 'com.kelvraworkspace.app';
const PICKER = `//*[@role='dialog'][@aria-label='Choose AI Terminal']`;

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

/** Starts the app on the fixture with the DOM renderer (its rows are read) at the size given. */
async function launch(f: Fixture, width: number, height: number): Promise<Page> {
  app = await startApp({ dataHome: f.dataHome, env: f.env });
  const page = new Page(app);
  await page.find(`//span[normalize-space()='${f.workspaceName}']`);
  await page.useDomRenderer();
  await page.find(`//span[normalize-space()='${f.workspaceName}']`);
  await app.invoke('window_set_size', { label: 'main', width, height, logical: true });
  await waitFor(
    () => page.script<boolean>('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]),
    20_000,
    `a ${width}x${height} window`,
  );
  return page;
}

const dialogs = (page: Page) => page.script<string[]>(`return [...document.querySelectorAll('[role=dialog]')].map((d) => d.getAttribute('aria-label'));`);

/** The ids of the terminal panes, in order, once there are `count` with their widgets. */
async function panes(page: Page, count: number): Promise<string[]> {
  const ids = await waitFor(
    () =>
      page.script<string[] | null>(
        `const panes = [...document.querySelectorAll('[data-terminal-pane]')];
         return panes.length === arguments[0] && panes.every((p) => p.querySelector('.xterm')) ? panes.map((p) => p.dataset.terminalPane) : null;`,
        [count],
      ),
    30_000,
    `${count} terminal panes with their widgets`,
  );
  return ids ?? [];
}

/** Whether a line of the terminal reads exactly `text` (an output line, not the echoed command). */
async function hasLine(page: Page, id: string, text: string): Promise<boolean> {
  return (await page.terminalText(id)).split('\n').some((l) => l.trim() === text);
}

/** Types `echo <word>` and Enter with the keyboard; waits for the output line in `expected`. */
async function typeEcho(page: Page, word: string, expected: string): Promise<void> {
  await page.keyboard(`echo ${word}${ENTER}`);
  await waitFor(() => hasLine(page, expected, word), 15_000, `"${word}" in terminal ${expected}`);
}

/** Starts a plain shell from the picker, opened with the pointer from `opener`. */
async function startShell(page: Page, opener: string): Promise<void> {
  await page.click(opener);
  await page.find(`${page.card('shell')}//button[normalize-space()='Start']`);
  await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
}

describe.each([
  [800, 600],
  [1600, 1000],
])('the keyboard at %i×%i', (width, height) => {
  it('goes to a terminal started from the picker, and comes back to it when a dialog closes', async () => {
    fixture = makeFixture('focus', 'Focus Space');
    const page = await launch(fixture, width, height);
    // The picker opens by itself for a workspace without terminals; it is closed, and
    // opened again with the pointer from the button in the empty terminal area.
    await page.click(`${PICKER}//button[normalize-space()='Close']`);
    await waitFor(async () => (await dialogs(page)).length === 0, 10_000, 'the picker to close');

    await startShell(page, `//button[normalize-space()='Choose AI Agent']`);
    const [first] = await panes(page, 1);
    await page.waitForTerminalText(first, 'e2e$');
    await typeEcho(page, 'typed-before-click', first);
    expect(await dialogs(page)).toEqual([]);

    // The tab bar's "+" opens the picker; its "Start" gives the keyboard to the new terminal.
    await startShell(page, `//button[@title='New AI terminal']`);
    const [, second] = await panes(page, 2);
    await page.waitForTerminalText(second, 'e2e$');
    await typeEcho(page, 'typed-into-second', second);
    expect(await hasLine(page, first, 'typed-into-second')).toBe(false);
    expect(await dialogs(page)).toEqual([]);
    await windowPicture(app!, `focus-${width}x${height}-started-terminals`);

    // A dialog opened from a header button and closed with Escape, and one opened from the
    // sidebar's "+" and closed with the pointer: the keys go to the active terminal again.
    await page.click(`//button[@title='Settings']`);
    await waitFor(async () => (await dialogs(page)).includes('Settings'), 10_000, 'the Settings dialog');
    await page.press(ESCAPE);
    await waitFor(async () => (await dialogs(page)).length === 0, 10_000, 'the Settings dialog to close');
    await typeEcho(page, 'after-settings', second);

    await page.click(`//button[@title='New Workspace']`);
    await waitFor(async () => (await dialogs(page)).includes('New Workspace'), 10_000, 'the New Workspace dialog');
    await page.click(`//*[@role='dialog']//button[@aria-label='Close']`);
    await waitFor(async () => (await dialogs(page)).length === 0, 10_000, 'the New Workspace dialog to close');
    await typeEcho(page, 'after-new-workspace', second);
    expect(await dialogs(page)).toEqual([]);
    expect(storedTerminals(fixture).sessions).toHaveLength(2);
  });
});

describe('the keyboard and the workspaces', () => {
  it('goes to the selected workspace’s terminal after a click on its row, and to the active one at start', async () => {
    fixture = makeFixture('focus-rows', 'Alpha Space');
    const docs = join(fixture.dataHome, 'data', APP_ID);
    const now = new Date().toISOString();
    const beta = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a02';
    const workspace = (id: string, name: string) => ({
      id,
      name,
      path: fixture!.project,
      multiSource: false,
      color: '#3b82f6',
      openspecInitRequested: false,
      createdAt: now,
      updatedAt: now,
    });
    writeFileSync(
      join(docs, 'workspaces.json'),
      JSON.stringify({ workspaces: [workspace(fixture.workspaceId, 'Alpha Space'), workspace(beta, 'Beta Space')], activeWorkspaceId: fixture.workspaceId }),
    );
    const [a, b] = ['7a1b2c3d-0000-4000-8000-00000000000a', '7a1b2c3d-0000-4000-8000-00000000000b'];
    writeFileSync(
      join(docs, 'terminals.json'),
      JSON.stringify({
        sessions: [
          { id: a, workspaceId: fixture.workspaceId, title: 'Alpha shell', agentType: 'shell', createdAt: now },
          { id: b, workspaceId: beta, title: 'Beta shell', agentType: 'shell', createdAt: now },
        ],
        activeSessionId: a,
      }),
    );
    const page = await launch(fixture, 800, 600);
    await panes(page, 2);
    for (const id of [a, b]) await page.waitForTerminalText(id, 'e2e$', 30_000);

    await typeEcho(page, 'typed-at-start', a);
    const row = (name: string) => `//li[.//span[normalize-space()='${name}']]`;
    await page.click(row('Beta Space'));
    await typeEcho(page, 'typed-after-beta-row', b);
    await windowPicture(app!, 'focus-800x600-workspace-row');
    await page.click(row('Alpha Space'));
    await typeEcho(page, 'typed-after-alpha-row', a);
    expect(await hasLine(page, b, 'typed-after-alpha-row')).toBe(false);
    expect(await hasLine(page, a, 'typed-after-beta-row')).toBe(false);
  });
});
