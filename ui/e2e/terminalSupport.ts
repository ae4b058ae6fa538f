// Shared steps of the terminal and activity end-to-end tests: a data folder with one
// prepared workspace, a private HOME whose login profile puts a folder of fake programs
// first on PATH, element lookups by XPath, and reading what a terminal widget shows.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ELEMENT_KEY, pointerClick, waitFor, type AppSession } from './harness';

export { ELEMENT_KEY };
const APP_ID = 'com.kelvraworkspace.app';

export interface Fixture {
  dataHome: string;
  /** The workspace's project folder. */
  project: string;
  /** Folder of fake programs, first on PATH in login shells and in the app's own PATH. */
  bin: string;
  workspaceId: string;
  workspaceName: string;
  /** Environment for `startApp`. */
  env: Record<string, string>;
}

/**
 * A data folder holding one active workspace on a new project folder, and a private HOME
 * whose `.profile` prepends the fake-program folder to PATH. Agent detection runs
 * `sh -lc`, where /etc/profile resets PATH, so only the profile can put the folder first;
 * the terminal shells are login shells too.
 */
export function makeFixture(prefix: string, workspaceName: string): Fixture {
  const dataHome = mkdtempSync(join(tmpdir(), `kelvra-e2e-${prefix}-`));
  const project = join(dataHome, 'project');
  const bin = join(dataHome, 'bin');
  const home = join(dataHome, 'home');
  for (const dir of [project, bin, home]) mkdirSync(dir, { recursive: true });
  writeFileSync(join(project, 'README.md'), '# project\n');
  writeFileSync(join(home, '.profile'), `PATH="${bin}:$PATH"\nexport PATH\nPS1='e2e$ '\n`);

  const workspaceId = '3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a01';
  const now = new Date().toISOString();
  const docs = join(dataHome, 'data', APP_ID);
  mkdirSync(docs, { recursive: true });
  writeFileSync(
    join(docs, 'workspaces.json'),
    JSON.stringify({
      workspaces: [
        {
          id: workspaceId,
          name: workspaceName,
          path: project,
          multiSource: false,
          color: '#3b82f6',
          openspecInitRequested: false,
          createdAt: now,
          updatedAt: now,
        },
      ],
      activeWorkspaceId: workspaceId,
    }),
  );
  const env = {
    HOME: home,
    SHELL: '/bin/bash',
    PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
  };
  return { dataHome, project, bin, workspaceId, workspaceName, env };
}

/**
 * Removes the fixture's folder. The app may still be writing its caches for a moment after
 * its session ended, so removal retries, and a folder that stays behind in the temporary
 * directory does not fail the test.
 */
export function removeFixture(fixture: Fixture): void {
  try {
    rmSync(fixture.dataHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (e) {
    console.warn(`could not remove ${fixture.dataHome}:`, e);
  }
}

/** Writes an executable shell script into the fake-program folder. */
export function writeProgram(fixture: Fixture, name: string, body: string): string {
  const file = join(fixture.bin, name);
  writeFileSync(file, `#!/bin/sh\n${body}`);
  chmodSync(file, 0o755);
  return file;
}

export interface StoredTerminal {
  id: string;
  workspaceId: string;
  title: string;
  sourcePath?: string;
  agentType?: string;
  agentStatus?: string;
  previousScrollback?: string;
  lastPrompt?: string;
  initCommand?: string;
}

/** The terminals document as saved on disk (empty when not written yet). */
export function storedTerminals(fixture: Fixture): { sessions: StoredTerminal[]; activeSessionId: string | null } {
  const file = join(fixture.dataHome, 'data', APP_ID, 'terminals.json');
  if (!existsSync(file)) return { sessions: [], activeSessionId: null };
  const text = readFileSync(file, 'utf8');
  return text.trim() ? JSON.parse(text) : { sessions: [], activeSessionId: null };
}

/** Element lookups and clicks on one running app. */
export class Page {
  constructor(public app: AppSession) {}

  async find(xpath: string, ms = 15_000): Promise<string> {
    return waitFor(
      async () => {
        const ref = (await this.app.client.findElement('xpath', xpath)) as Record<string, string>;
        return ref[ELEMENT_KEY] ?? '';
      },
      ms,
      xpath,
    );
  }

  /** Clicks the element with the pointer (see pointerClick). */
  async click(xpath: string, ms = 15_000): Promise<void> {
    await pointerClick(this.app.client, await this.find(xpath, ms));
  }

  /** Moves the pointer over the element's centre (rows show their menu button on hover). */
  async hover(xpath: string): Promise<void> {
    const [x, y] = await this.app.client.executeScript(
      `const r = arguments[0].getBoundingClientRect(); return [Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2)];`,
      [{ [ELEMENT_KEY]: await this.find(xpath) }],
    ) as [number, number];
    await this.app.client.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: 'viewport', x, y, duration: 0 }],
      },
    ]);
    await this.app.client.releaseActions();
  }

  /** Presses and releases one key (a WebDriver key value such as ESCAPE). */
  async press(key: string): Promise<void> {
    await this.app.client.performActions([
      { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] },
    ]);
    await this.app.client.releaseActions();
  }

  async text(xpath: string): Promise<string> {
    return this.app.client.getElementText(await this.find(xpath));
  }

  script<T>(body: string, args: (string | number | boolean | null)[] = []): Promise<T> {
    return this.app.client.executeScript(body, args) as Promise<T>;
  }

  /** The rows a terminal widget shows (DOM renderer), one line each. */
  async terminalText(terminalId: string): Promise<string> {
    return this.script<string>(
      `const rows = document.querySelector('#terminal-' + arguments[0] + ' .xterm-rows');
       return rows ? [...rows.children].map((r) => r.textContent).join('\\n') : '';`,
      [terminalId],
    );
  }

  async waitForTerminalText(terminalId: string, needle: string | RegExp, ms = 20_000): Promise<string> {
    return waitFor(
      async () => {
        const text = await this.terminalText(terminalId);
        return (typeof needle === 'string' ? text.includes(needle) : needle.test(text)) ? text : '';
      },
      ms,
      `terminal text ${String(needle)}`,
    );
  }

  /**
   * Types `keys` with the keyboard (WebDriver key actions, one press per character), into
   * whatever has the keyboard focus: a test of where the keys land types this way.
   */
  async keyboard(keys: string): Promise<void> {
    await this.app.client.performActions([
      { type: 'key', id: 'keyboard', actions: [...keys].flatMap((k) => [{ type: 'keyDown', value: k }, { type: 'keyUp', value: k }]) },
    ]);
    await this.app.client.releaseActions();
  }

  /** Types into the focused terminal through its hidden input, as a keyboard would. */
  async typeInTerminal(terminalId: string, keys: string): Promise<void> {
    const input = await this.find(`//*[@id='terminal-${terminalId}']//textarea`);
    await this.app.client.elementSendKeys(input, keys);
  }

  /** Forces xterm.js's DOM renderer for every page load of this app's data folder. */
  async useDomRenderer(): Promise<void> {
    await this.script(`localStorage.setItem('kelvra_terminal_renderer', 'dom');`);
    await this.script('location.reload();');
  }

  /**
   * Reloads the page with Ctrl+R pressed on the keyboard while the focus is outside the
   * terminals, and waits until the new page has loaded.
   */
  async reloadFromKeyboard(): Promise<void> {
    await this.script(`window.__beforeReload = true; document.activeElement?.blur();`);
    await this.app.client.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: CONTROL },
          { type: 'keyDown', value: 'r' },
          { type: 'keyUp', value: 'r' },
          { type: 'keyUp', value: CONTROL },
        ],
      },
    ]);
    await this.app.client.releaseActions();
    await waitFor(async () => (await this.script<boolean>(`return window.__beforeReload !== true`)) === true, 20_000, 'the reload');
  }

  /** The id of the only terminal pane once it has its widget. */
  async onlyTerminal(): Promise<string> {
    return waitFor(
      () =>
        this.script<string>(
          `const panes = document.querySelectorAll('[data-terminal-pane]');
           return panes.length === 1 && panes[0].querySelector('.xterm') ? panes[0].dataset.terminalPane : '';`,
        ),
      20_000,
      'one terminal pane with its widget',
    );
  }

  /** The picker's card of one agent. */
  card(agentId: string): string {
    return `//div[@data-testid='agent-card-${agentId}']`;
  }

  /**
   * Opens the agent picker: it opens by itself for a workspace without terminals, else
   * through "Choose AI Agent" (no terminals) or "New AI terminal" (tab bar).
   */
  async openPicker(): Promise<void> {
    const opener = `//button[@title='New AI terminal'] | //button[normalize-space()='Choose AI Agent']`;
    await waitFor(
      async () => {
        if (await this.script<boolean>(`return !!document.querySelector('[role=dialog][aria-label="Choose AI Terminal"]')`)) {
          return true;
        }
        // The picker may open by itself meanwhile and cover the button: then the next round sees it.
        const ref = (await this.app.client.findElement('xpath', opener)) as Record<string, string>;
        if (ref[ELEMENT_KEY]) await pointerClick(this.app.client, ref[ELEMENT_KEY]);
        return false;
      },
      20_000,
      'the agent picker',
    );
  }
}

export const ENTER = '\uE007';
export const ESCAPE = '\uE00C';
export const CONTROL = '\uE009';

/** Saves a picture of the app's window as <name>.png when KELVRA_E2E_SHOTS names a folder. */
export async function windowPicture(app: AppSession, name: string): Promise<void> {
  const folder = process.env.KELVRA_E2E_SHOTS;
  if (!folder) return;
  // The window shows the page's frames a moment after the DOM changed.
  await new Promise((r) => setTimeout(r, 1000));
  writeFileSync(join(folder, `${name}.png`), Buffer.from(await app.client.takeScreenshot(), 'base64'));
}

/**
 * Saves a screenshot of the whole display as <name>.png when KELVRA_E2E_SHOTS names a
 * folder (ImageMagick's `import` on the test display); does nothing otherwise. The display
 * shows the web view's frames a little after the DOM changed, so it waits a moment first.
 */
export async function screenshot(name: string): Promise<void> {
  const folder = process.env.KELVRA_E2E_SHOTS;
  if (!folder) return;
  await new Promise((r) => setTimeout(r, 1500));
  try {
    execFileSync('import', ['-window', 'root', join(folder, `${name}.png`)], { stdio: 'ignore' });
  } catch (e) {
    console.warn(`screenshot ${name} failed:`, e);
  }
}
