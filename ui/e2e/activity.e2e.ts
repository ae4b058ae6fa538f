// An agent run in a real terminal of the real app: a fake `codex` first on PATH is detected
// with its version, started from the picker and recognised from its banner; a typed line
// makes it work for 3 s under a busy status line (its idle footer stays on the screen)
// before it changes two files of the project and waits again; the activity feed lists the
// run once, finished after the change, with the files. The next prompt makes it ask a
// question first: the feed says it needs approval.
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ENTER, makeFixture, Page, removeFixture, screenshot, storedTerminals, writeProgram, type Fixture } from './terminalSupport';

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

/**
 * Answers one line the way Codex draws its screen: the whole screen redrawn, the prompt's
 * echo, a busy status line with the elapsed time for 3 s (it offers to interrupt), then two
 * files of the project changed, the answer, and the idle input line with its footer, the
 * cursor left in the input line.
 */
function fakeCodex(project: string): string {
  return `case "$1" in
  --version|-v) echo "codex-cli 0.46.0"; exit 0 ;;
  --help) echo "usage: codex"; exit 0 ;;
esac
banner() { printf '\\033[H\\033[2J  >_ OpenAI Codex (v0.46.0)\\r\\n     ${project}\\r\\n\\r\\n'; }
idle() { printf '\\r\\n\\r\\n› \\r\\n\\r\\n  ? for shortcuts\\033[2A\\033[3G'; }
banner
idle
IFS= read -r line
for s in 0 1 2; do
  banner
  printf '› %s\\r\\n\\r\\n• Working (%ss • esc to interrupt)\\r\\n\\r\\n› \\r\\n\\r\\n  ? for shortcuts' "$line" "$s"
  sleep 1
done
printf 'answer for %s\\n' "$line" > '${join(project, 'notes.txt')}'
printf 'one more line\\n' >> '${join(project, 'README.md')}'
banner
printf '› %s\\r\\n\\r\\n• Updated notes.txt and README.md.' "$line"
idle
IFS= read -r line
banner
printf '› %s\\r\\n\\r\\n  Would you like to run the following command?\\r\\n\\r\\n  $ rm -rf tmp\\r\\n\\r\\n› 1. Yes, proceed (y)\\r\\n  2. No (esc)\\r\\n\\r\\n  Press enter to confirm or esc to cancel' "$line"
IFS= read -r answer
banner
printf '› %s\\r\\n\\r\\n• Removed tmp.' "$line"
idle
IFS= read -r line
`;
}

describe('agent runs and the activity feed', () => {
  it('detects, starts and recognises a fake agent and lists its finished run and files', async () => {
    fixture = makeFixture('activity', 'Feed Space');
    writeProgram(fixture, 'codex', fakeCodex(fixture.project));
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);

    await page.openPicker();
    const card = page.card('codex');
    await page.find(`${card}//span[normalize-space()='Installed']`, 30_000);
    expect(await page.text(card)).toContain('Command: codex · v0.46.0');
    await page.find(`${page.card('claude')}//span[normalize-space()='Missing']`, 30_000);
    await screenshot('picker');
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
    const status = () =>
      page.script<string>(
        `return document.querySelector('[data-terminal-pane="' + arguments[0] + '"] [data-status]').dataset.status`,
        [id],
      );
    expect(storedTerminals(fixture).sessions).toMatchObject([{ id, agentType: 'codex', agentStatus: 'running' }]);
    // "codex" is typed into the new shell by itself and the banner appears.
    await page.waitForTerminalText(id, '>_ OpenAI Codex (v0.46.0)', 30_000);

    // Enter once the echo is drawn: the prompt is read from the agent's input line.
    await page.typeInTerminal(id, 'fix the parser');
    await page.waitForTerminalText(id, '› fix the parser');
    await page.typeInTerminal(id, ENTER);
    // (The busy screens last 3 s: too short to be sure a poll of the page sees one.)
    await page.waitForTerminalText(id, '• Updated notes.txt and README.md.', 30_000);

    await page.click(`//button[@title='AI Activity']`);
    const rows = (await waitFor(
      async () => {
        const texts = await page.script<string[]>(
          `return [...document.querySelectorAll('[data-testid=activity-popover] [data-activity-item]')].map((r) => r.innerText)`,
        );
        return texts.length >= 3 ? texts : undefined;
      },
      30_000,
      'three activity rows',
    ))!;
    // Newest first: the file items arrive after the run's item, once the after-snapshot is taken.
    expect(rows.map((r) => r.split('\n')[0].trim())).toEqual([
      'Codex modified README.md',
      'Codex generated notes.txt',
      'Feed Space - Codex finished',
    ]);
    expect(rows[2]).toMatch(/Feed Space · completed in /);
    // The run lasted through the 3 s of busy screens.
    expect(rows[2]).not.toMatch(/completed in [0-2]s/);
    await screenshot('activity-feed');

    // The run's end leaves the terminal resumable: the status dot no longer pulses.
    await waitFor(async () => (await status()) === 'idle', 20_000, 'idle status dot');
    await waitFor(
      async () => storedTerminals(fixture!).sessions[0]?.agentStatus === 'resumable',
      20_000,
      'resumable record',
    );
    // Reported once: the screens drawn while it worked closed nothing, and the run's prompt
    // was read from the agent's own input line.
    const finished = await page.script<string[]>(
      `return [...document.querySelectorAll('[data-testid=activity-popover] [data-activity-item]')].map((r) => r.innerText)`,
    );
    expect(finished.filter((r) => r.includes('Codex finished'))).toHaveLength(1);
    expect(storedTerminals(fixture).sessions[0]).toMatchObject({ lastPrompt: 'fix the parser' });

    // A question of the agent during the next response: an item of its own, then the run
    // closes once answered.
    await page.typeInTerminal(id, 'remove tmp');
    await page.waitForTerminalText(id, '› remove tmp');
    await page.typeInTerminal(id, ENTER);
    await page.waitForTerminalText(id, 'Would you like to run the following command?', 30_000);
    const asked = await waitFor(
      async () => {
        const texts = await page.script<string[]>(
          `return [...document.querySelectorAll('[data-testid=activity-popover] [data-activity-item]')].map((r) => r.innerText)`,
        );
        return texts.find((r) => r.includes('needs your approval'));
      },
      30_000,
      'the approval item',
    );
    expect(asked?.split('\n')[0].trim()).toBe('Feed Space - Codex needs your approval');
    await screenshot('activity-approval');
    await page.typeInTerminal(id, ENTER);
    await waitFor(
      async () => {
        const texts = await page.script<string[]>(
          `return [...document.querySelectorAll('[data-testid=activity-popover] [data-activity-item]')].map((r) => r.innerText)`,
        );
        return texts.filter((r) => r.includes('Codex finished')).length === 2 ? texts : undefined;
      },
      30_000,
      'the second completion',
    );
  });
});
