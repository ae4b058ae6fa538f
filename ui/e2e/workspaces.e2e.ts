// Workspaces, theme and storage through the real main window: create and edit a workspace
// in its dialogs, switch between two, restart and find everything as it was; switch the
// theme; clear all data from the Settings dialog.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ELEMENT_KEY, pointerClick, startApp, waitFor, type AppSession } from './harness';

let app: AppSession;
let dataHome: string;
let projects: string;

async function find(xpath: string): Promise<string> {
  return waitFor(async () => {
    const ref = (await app.client.findElement('xpath', xpath)) as Record<string, string>;
    return ref[ELEMENT_KEY] ?? '';
  }, 10_000, xpath);
}

async function click(xpath: string): Promise<void> {
  await pointerClick(app.client, await find(xpath));
}

async function type(xpath: string, text: string): Promise<void> {
  const id = await find(xpath);
  await app.client.elementClear(id);
  await app.client.elementSendKeys(id, text);
}

const byText = (tag: string, text: string) => `//${tag}[normalize-space()='${text}']`;
const byTitle = (title: string) => `//*[@title='${title}']`;
const byPlaceholder = (p: string) => `//input[@placeholder='${p}']`;

async function pageText(): Promise<string> {
  return (await app.client.executeScript('return document.body.innerText', [])) as string;
}

/**
 * The agent picker opens by itself the first time a workspace without terminals is
 * selected in a page run; it covers the window, so the steps here wait for it and close it.
 */
async function closeAgentPicker(): Promise<void> {
  const dialog = `//*[@role='dialog'][@aria-label='Choose AI Terminal']`;
  // Its cards replace the loading line two frames after it opens and the dialog grows:
  // the button is clicked once it is where it stays.
  await find(`${dialog}//div[starts-with(@data-testid, 'agent-card-')]`);
  await click(`${dialog}//button[normalize-space()='Close']`);
  await waitFor(async () => (await app.client.findElements('xpath', dialog)).length === 0, 10_000, 'the picker to close');
}

async function storedWorkspaces(): Promise<{ workspaces: { name: string; path?: string; color: string; id: string }[]; activeWorkspaceId: string | null }> {
  return JSON.parse(await app.invoke<string>('load_workspaces'));
}

async function createWorkspace(name: string, path: string): Promise<void> {
  await click(byTitle('New Workspace'));
  await type(byPlaceholder('My Project'), name);
  await type(byPlaceholder('/path/to/project'), path);
  await click(byText('button', 'Create'));
  await waitFor(async () => (await storedWorkspaces()).workspaces.some((w) => w.name === name), 10_000, `saved ${name}`);
  await closeAgentPicker();
}

describe('workspaces, themes and storage in the main window', () => {
  beforeAll(async () => {
    dataHome = mkdtempSync(join(tmpdir(), 'kelvra-e2e-ws-'));
    projects = join(dataHome, 'projects');
    mkdirSync(join(projects, 'alpha', 'src'), { recursive: true });
    mkdirSync(join(projects, 'beta'), { recursive: true });
    app = await startApp({ dataHome });
    await find(byText('p', 'No workspaces'));
  });
  afterAll(async () => {
    await app?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  it('creates a workspace through the dialog, refusing an empty name', async () => {
    await click(byTitle('New Workspace'));
    await click(byText('button', 'Create'));
    await find(byText('span', 'Name is required'));
    await click(byText('button', 'Cancel'));
    await createWorkspace('Alpha', join(projects, 'alpha'));
    const doc = await storedWorkspaces();
    expect(doc.workspaces).toMatchObject([{ name: 'Alpha', path: join(projects, 'alpha'), color: '#3b82f6' }]);
    expect(doc.activeWorkspaceId).toBe(doc.workspaces[0].id);
    await find(`//li[@title='src']`);
  });

  it('edits the workspace through its row menu', async () => {
    await click(byText('span', 'Alpha'));
    await click(byTitle('Workspace menu'));
    await click(byText('button', 'Edit'));
    await type(byPlaceholder('My Project'), 'Alpha Edited');
    await click(`//button[@aria-label='#ec4899']`);
    await click(byText('button', 'Update'));
    await waitFor(async () => (await storedWorkspaces()).workspaces[0].name === 'Alpha Edited', 10_000, 'edited name');
    expect((await storedWorkspaces()).workspaces[0].color).toBe('#ec4899');
  });

  it('switches between two workspaces and finds both after a restart', async () => {
    await createWorkspace('Beta', join(projects, 'beta'));
    await waitFor(async () => (await pageText()).includes('No files found.'), 10_000, 'empty source tree of Beta');
    // Alpha's picker already opened once in this page run: it does not open again.
    await click(byText('span', 'Alpha Edited'));
    await find(`//li[@title='src']`);
    const before = await storedWorkspaces();
    expect(before.activeWorkspaceId).toBe(before.workspaces[0].id);

    await app.stop();
    app = await startApp({ dataHome });
    await find(`//li[@title='src']`);
    await closeAgentPicker();
    const text = await pageText();
    expect(text).toContain('Alpha Edited');
    expect(text).toContain('Beta');
    expect(await storedWorkspaces()).toEqual(before);
  });

  it('switching the theme changes the document root', async () => {
    const root = async () =>
      app.client.executeScript('return [document.documentElement.className, document.documentElement.dataset.theme]', []);
    expect(await root()).toEqual(['dark', 'default-dark']);
    await click(byTitle('Settings'));
    await click(byText('button', 'Theme'));
    await click(`//button[.//span[normalize-space()='Ayu Light']]`);
    await waitFor(async () => JSON.stringify(await root()) === JSON.stringify(['light', 'ayu-light']), 10_000, 'ayu-light root');
    expect(JSON.parse(await app.invoke<string>('load_settings')).themePreset).toBe('ayu-light');
  });

  it('"Clear All Data" deletes every document and restarts the page empty', async () => {
    await click(byText('button', 'Storage'));
    await waitFor(async () => !(await pageText()).includes('Loading data location...'), 10_000, 'data location');
    await click(byText('button', 'Clear All Data'));
    await find(byText('p', 'No workspaces'));
    expect(await app.invoke('load_workspaces')).toBe('');
    expect(await app.invoke('load_settings')).toBe('');
    expect(await app.client.executeScript('return document.documentElement.dataset.theme', [])).toBe('default-dark');
  });
});
