// An agent's state at a glance and the question before a working agent is ended, in the
// real app: a fake `codex` works under a busy status line until the test lets it finish.
// While it works, its pane title row, its tab and its workspace row show "working", and
// closing the pane or deleting the workspace asks first (declining keeps both); once it
// waits again, the pane closes without a question. A page reload (Ctrl+R) while it works
// leaves it running and brings its screen back.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ENTER, ESCAPE, makeFixture, Page, removeFixture, screenshot, writeProgram, type Fixture } from './terminalSupport';

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

/** Codex's screen: banner, idle input line; a typed line keeps it busy until `stop` exists. */
function fakeCodex(stop: string): string {
  return `case "$1" in
  --version|-v) echo "codex-cli 0.46.0"; exit 0 ;;
  --help) echo "usage: codex"; exit 0 ;;
esac
banner() { printf '\\033[H\\033[2J  >_ OpenAI Codex (v0.46.0)\\r\\n\\r\\n'; }
idle() { printf '\\r\\n\\r\\n› \\r\\n\\r\\n  ? for shortcuts\\033[2A\\033[3G'; }
banner
idle
IFS= read -r line
s=0
while [ ! -e '${stop}' ]; do
  banner
  printf '› %s\\r\\n\\r\\n• Working (%ss • esc to interrupt)\\r\\n\\r\\n› \\r\\n\\r\\n  ? for shortcuts' "$line" "$s"
  s=$((s+1))
  sleep 1
done
banner
printf '› %s\\r\\n\\r\\n• Done.' "$line"
idle
IFS= read -r line
`;
}

const WORKING_SPOTS = `const pane = document.querySelector('[data-terminal-pane]');
  const tab = document.querySelector('[role=tab] [data-agent-state]');
  const row = document.querySelector('[data-testid=workspace-agent-state] [data-agent-state]');
  return [pane && pane.querySelector('[data-pane-header] [data-agent-state]'), tab, row].map((e) => e ? e.dataset.agentState : 'none').join(',');`;

describe('agent state and ending a working agent', () => {
  it('shows "working" on the pane, tab and row, and asks before the working agent is ended', async () => {
    fixture = makeFixture('state', 'State Space');
    const stop = join(fixture.dataHome, 'stop');
    writeProgram(fixture, 'codex', fakeCodex(stop));
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);

    await page.openPicker();
    const card = page.card('codex');
    await page.find(`${card}//span[normalize-space()='Installed']`, 30_000);
    await page.click(`${card}//button[normalize-space()='Start']`);
    const id = await waitFor(
      () =>
        page.script<string>(
          `const pane = document.querySelector('[data-terminal-pane]');
           return pane && pane.querySelector('.xterm-rows') ? pane.dataset.terminalPane : '';`,
        ),
      20_000,
      'the agent terminal',
    );
    await page.waitForTerminalText(id, '>_ OpenAI Codex (v0.46.0)', 30_000);
    await page.typeInTerminal(id, `fix the parser${ENTER}`);
    await page.waitForTerminalText(id, 'esc to interrupt');
    await waitFor(async () => (await page.script<string>(WORKING_SPOTS)) === 'working,working,working', 20_000, 'working dots');
    await screenshot('agent-state-working');

    // Closing the pane asks; "Cancel" keeps it.
    await page.click(`//div[@data-terminal-pane='${id}']//button[@title='Close session']`);
    const question = await page.text(`//div[@role='dialog' and @aria-label='Agent still working']//p`);
    expect(question).toMatch(/^Codex is still working in .+\. End it\?$/);
    await screenshot('agent-state-question');
    await page.click(`//div[@role='dialog']//button[normalize-space()='Cancel']`);
    await waitFor(async () => !(await page.script<boolean>(`return !!document.querySelector('[role=dialog]')`)), 10_000, 'no dialog');
    expect(await page.script<number>(`return document.querySelectorAll('[data-terminal-pane]').length`)).toBe(1);

    // Deleting the workspace asks as well; Escape declines.
    const row = `//li[.//span[normalize-space()='${fixture.workspaceName}']]`;
    await page.hover(row);
    await page.click(`${row}//button[@title='Workspace menu']`);
    await page.click(`//div[@role='menu']//button[normalize-space()='Delete']`);
    await page.find(`//div[@role='dialog' and @aria-label='Agent still working']`);
    await page.press(ESCAPE);
    await waitFor(async () => !(await page.script<boolean>(`return !!document.querySelector('[role=dialog]')`)), 10_000, 'no dialog');
    await page.find(row);

    // Once the agent waits again nothing is asked: the pane closes at once.
    writeFileSync(stop, '');
    await page.waitForTerminalText(id, '• Done.', 30_000);
    await waitFor(async () => !(await page.script<string>(WORKING_SPOTS)).startsWith('working'), 30_000, 'the agent waiting');
    await screenshot('agent-state-waiting');
    await page.click(`//div[@data-terminal-pane='${id}']//button[@title='Close session']`);
    await waitFor(
      async () => (await page.script<number>(`return document.querySelectorAll('[data-terminal-pane]').length`)) === 0,
      10_000,
      'the pane closed',
    );
    expect(await page.script<boolean>(`return !!document.querySelector('[role=dialog][aria-label="Agent still working"]')`)).toBe(false);
  });
  it('Ctrl+R while the agent works leaves it running, and its screen is back after the reload', async () => {
    fixture = makeFixture('reload', 'Reload Space');
    const stop = join(fixture.dataHome, 'stop');
    writeProgram(fixture, 'codex', fakeCodex(stop));
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);

    await page.openPicker();
    const card = page.card('codex');
    await page.find(`${card}//span[normalize-space()='Installed']`, 30_000);
    await page.click(`${card}//button[normalize-space()='Start']`);
    const id = await waitFor(
      () =>
        page.script<string>(
          `const pane = document.querySelector('[data-terminal-pane]');
           return pane && pane.querySelector('.xterm-rows') ? pane.dataset.terminalPane : '';`,
        ),
      20_000,
      'the agent terminal',
    );
    await page.waitForTerminalText(id, '>_ OpenAI Codex (v0.46.0)', 30_000);
    await page.typeInTerminal(id, `fix the parser${ENTER}`);
    await page.waitForTerminalText(id, 'esc to interrupt');
    await waitFor(async () => (await page.script<string>(WORKING_SPOTS)) === 'working,working,working', 20_000, 'working dots');

    // Ctrl+R with the keyboard focus outside the terminal reloads the page.
    await page.reloadFromKeyboard();

    // The same terminal, its screen drawn again, its agent still at work.
    await page.waitForTerminalText(id, '› fix the parser', 30_000);
    await page.waitForTerminalText(id, 'esc to interrupt', 30_000);
    await waitFor(async () => (await page.script<string>(WORKING_SPOTS)) === 'working,working,working', 20_000, 'working dots after the reload');
    await screenshot('agent-state-after-reload');
    expect(await page.script<number>(`return document.querySelectorAll('[data-terminal-pane]').length`)).toBe(1);

    // It is the agent that was started before the reload: told to finish, it does.
    writeFileSync(stop, '');
    await page.waitForTerminalText(id, '• Done.', 30_000);
    await waitFor(async () => !(await page.script<string>(WORKING_SPOTS)).startsWith('working'), 30_000, 'the agent waiting');
  });
});
