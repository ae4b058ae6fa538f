// Terminals and the agent picker in the real main window: a plain shell started from the
// picker echoes what is typed into its widget; after a restart "Restore" brings back the
// previous text; a shell counts as an agent only while an agent program runs in it; a
// failing installer's output reaches the picker's error line.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ELEMENT_KEY, ENTER, makeFixture, Page, removeFixture, screenshot, storedTerminals, writeProgram, type Fixture } from './terminalSupport';

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

async function launch(f: Fixture): Promise<Page> {
  app = await startApp({ dataHome: f.dataHome, env: f.env });
  const page = new Page(app);
  await page.find(`//span[normalize-space()='${f.workspaceName}']`);
  return page;
}


describe('terminals in the main window', () => {
  it('starts a plain shell from the picker, echoes typed text, and restores it after a restart', async () => {
    fixture = makeFixture('term', 'Echo Space');
    const word = `kelvra${Date.now().toString(36)}`;
    let page = await launch(fixture);
    // The widget's text is read from the DOM renderer's rows.
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);

    await page.openPicker();
    await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
    const id = await page.onlyTerminal();
    expect(storedTerminals(fixture).sessions).toMatchObject([
      { id, workspaceId: fixture.workspaceId, agentType: 'shell', agentStatus: 'idle' },
    ]);
    await page.waitForTerminalText(id, 'e2e$');

    await page.typeInTerminal(id, `echo ${word}${ENTER}`);
    // The echoed command line and the output line.
    await waitFor(
      async () => (await page.terminalText(id)).split('\n').some((l) => l.trim() === word),
      20_000,
      'output line of echo',
    );
    expect(await page.terminalText(id)).toContain(`e2e$ echo ${word}`);
    // A view driven by WebDriver carries the automation handle the benchmarks use.
    expect(
      await page.script<[string, boolean]>(
        `const T = window.__kelvraTerminals;
         return [typeof T.ptyId(arguments[0]), T.bufferText(arguments[0]).includes(arguments[1])];`,
        [id, `echo ${word}`],
      ),
    ).toEqual(['number', true]);
    // The scrollback is captured 1.5 s after the output was drawn; on a slow machine a first
    // capture may hold the typed line without its output, so wait for the output line.
    await waitFor(
      async () => {
        const saved = storedTerminals(fixture!).sessions[0]?.previousScrollback ?? '';
        return saved.includes(`echo ${word}`) && saved.split('\n').some((l) => l.trim() === word);
      },
      20_000,
      'captured scrollback with the output line',
    );
    expect(storedTerminals(fixture).sessions[0].agentStatus).toBe('resumable');
    // This run's own captured text is not offered back by "Restore".
    expect(
      await page.script<boolean>(
        `return !!document.querySelector('button[title="Restore previous scrollback and resume session"]')`,
      ),
    ).toBe(false);

    await app!.stop();
    page = await launch(fixture);
    expect(await page.script('return localStorage.getItem("kelvra_terminal_renderer")')).toBe('dom');
    // "Restore" shows the previous run's saved text even after the fresh shell's own output
    // has been captured (1.5 s after it appeared): the button is pressed well after that.
    // The capture it must not make leaves nothing to wait for, hence the pause.
    await page.waitForTerminalText(id, '$');
    const restore = `//*[@data-terminal-pane='${id}']//button[@title='Restore previous scrollback and resume session']`;
    await page.find(restore);
    await new Promise((r) => setTimeout(r, 4000));
    await page.click(restore);
    const text = await page.waitForTerminalText(id, '── Live session ──');
    const lines = text.split('\n').map((l) => l.trim());
    const start = lines.findIndex((l) => l.includes('── Previous session ──'));
    const end = lines.findIndex((l) => l.includes('── Live session ──'));
    expect(start, text).toBeGreaterThanOrEqual(0);
    expect(lines[start], text).toBe('── Previous session ──');
    expect(lines.slice(start, end)).toContain(`e2e$ echo ${word}`);
    expect(lines.slice(start, end)).toContain(word);
    // The button is gone after its one use; a plain shell has no resume command to type.
    await waitFor(
      async () =>
        !(await page.script<boolean>(
          `return !!document.querySelector('button[title="Restore previous scrollback and resume session"]')`,
        )),
      10_000,
      'Restore button hidden',
    );
    await page.typeInTerminal(id, `echo live-${word}${ENTER}`);
    await page.waitForTerminalText(id, new RegExp(`^live-${word}\\s*$`, 'm'));
    await screenshot('restored');
  });

  it('takes a shell that prints agent names for no agent, and an agent started in it only while it runs', async () => {
    fixture = makeFixture('fg', 'Foreground Space');
    const stop = join(fixture.dataHome, 'stop');
    // Codex's screen; a typed line keeps it busy until `stop` exists, then it exits.
    writeProgram(
      fixture,
      'codex',
      `printf '\\033[H\\033[2J  >_ OpenAI Codex (v0.46.0)\\r\\n\\r\\n› \\r\\n\\r\\n  ? for shortcuts\\033[2A\\033[3G'
IFS= read -r line
while [ ! -e '${stop}' ]; do
  printf '\\033[H\\033[2J  >_ OpenAI Codex (v0.46.0)\\r\\n\\r\\n› %s\\r\\n\\r\\n• Working (1s • esc to interrupt)\\r\\n' "$line"
  sleep 1
done
printf '\\033[H\\033[2J'
`,
    );
    const page = await launch(fixture);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.openPicker();
    await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
    const id = await page.onlyTerminal();
    await page.waitForTerminalText(id, 'e2e$');
    const dot = () => page.script<string>(`return document.querySelector('[data-pane-header] [data-agent-state]')?.dataset.agentState ?? 'none'`);

    // The shell echoes agent names and status words, then runs a command that takes a while:
    // no agent, so no response opens and the dot stays "idle".
    await page.typeInTerminal(id, `echo 'the Gemini integration, OpenAI Codex: esc to interrupt'${ENTER}`);
    await page.typeInTerminal(id, `sleep 2; echo shell-done${ENTER}`);
    await waitFor(async () => (await page.terminalText(id)).split('\n').some((l) => l.trim() === 'shell-done'), 20_000, 'the command output');
    expect(await dot()).toBe('idle');

    // The agent program in the foreground is the agent: working while it works.
    await page.typeInTerminal(id, `codex${ENTER}`);
    await page.waitForTerminalText(id, '>_ OpenAI Codex (v0.46.0)');
    await page.typeInTerminal(id, `fix the parser${ENTER}`);
    await page.waitForTerminalText(id, 'esc to interrupt');
    await waitFor(async () => (await dot()) === 'working', 20_000, 'the working dot');

    // Once it has exited, the shell is a shell again.
    writeFileSync(stop, '');
    await page.waitForTerminalText(id, 'e2e$');
    await page.typeInTerminal(id, `sleep 2; echo shell-again${ENTER}`);
    await waitFor(async () => (await page.terminalText(id)).split('\n').some((l) => l.trim() === 'shell-again'), 20_000, 'the command output');
    await waitFor(async () => (await dot()) === 'idle', 20_000, 'the idle dot');
    await screenshot('shell-after-agent-exit');
  });

  it('a new shell in a narrow pane shows its long prompt once', async () => {
    fixture = makeFixture('prompt', 'Prompt Space');
    // The prompt most shells have: user, host and the folder, longer than a quarter pane.
    writeFileSync(join(fixture.env.HOME, '.profile'), `PATH="${fixture.bin}:$PATH"\nexport PATH\nPS1='\\u@\\h:\\w\\$ '\n`);
    const page = await launch(fixture);
    await app!.client.setWindowRect(0, 0, 800, 600);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    const ids: string[] = [];
    for (let n = 1; n <= 4; n++) {
      await page.openPicker();
      await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
      ids.push(
        await waitFor(
          () =>
            page.script<string>(
              `const panes = [...document.querySelectorAll('[data-terminal-pane]')];
               return panes.length === arguments[0] && panes.every((p) => p.querySelector('.xterm-rows')) ? panes.at(-1).dataset.terminalPane : '';`,
              [n],
            ),
          20_000,
          `pane ${n}`,
        ),
      );
    }
    const rowsOf = (id: string) =>
      page.script<string>(
        `return [...document.querySelectorAll('#terminal-' + arguments[0] + ' .xterm-rows > div')].map((r) => r.textContent.replace(/\u00a0/g, ' ')).join('')`,
        [id],
      );
    for (const id of ids) {
      // The rows joined (the prompt wraps in a quarter of the window) hold the prompt once.
      await waitFor(async () => (await rowsOf(id)).includes(`${fixture!.project}`), 30_000, 'the prompt');
    }
    await new Promise((r) => setTimeout(r, 1500));
    for (const id of ids) {
      const joined = await rowsOf(id);
      expect(joined.split(fixture.project).length - 1, joined.trimEnd()).toBe(1);
    }
    await screenshot('long-prompts-800x600');
  });

  it('says when its shell has ended and starts a new one in the same pane on "New shell"', async () => {
    fixture = makeFixture('ended', 'Ended Space');
    const page = await launch(fixture);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.openPicker();
    await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
    const id = await page.onlyTerminal();
    await page.waitForTerminalText(id, 'e2e$');
    await page.click(`//*[@id='terminal-${id}']`);
    await page.typeInTerminal(id, `echo before-end; exit 3${ENTER}`);
    const ended = `//div[@data-terminal-pane='${id}']//*[@data-shell-ended]`;
    await page.find(ended);
    await screenshot('shell-ended-800x600');
    await app!.client.setWindowRect(0, 0, 1600, 1000);
    await screenshot('shell-ended-1600x1000');
    expect(await page.script<string>(`return document.querySelector('[data-shell-ended]').textContent`)).toContain(
      'The shell ended (exit code 3).',
    );

    await page.click(`${ended}//button[normalize-space()='New shell']`);
    await waitFor(async () => !(await page.script<boolean>(`return !!document.querySelector('[data-shell-ended]')`)), 10_000, 'the notice gone');
    // The same pane keeps what it showed; the new shell's prompt follows it and takes keys.
    await waitFor(async () => (await page.terminalText(id)).split('\n').filter((l) => l.startsWith('e2e$')).length >= 2, 20_000, 'a new prompt');
    expect(await page.terminalText(id)).toContain('before-end');
    await page.typeInTerminal(id, `echo after-$((40+2))${ENTER}`);
    await waitFor(async () => (await page.terminalText(id)).split('\n').some((l) => l.trim() === 'after-42'), 20_000, 'the new shell answering');
    expect(await page.script<number>(`return document.querySelectorAll('[data-terminal-pane]').length`)).toBe(1);
  });

  it('shows the output of a failing installer in the picker', async () => {
    fixture = makeFixture('install', 'Install Space');
    writeProgram(
      fixture,
      'npm',
      `echo "npm install: $*" >&2\necho "npm ERR! code E503 registry unavailable for e2e" >&2\nexit 1\n`,
    );
    const page = await launch(fixture);
    await page.openPicker();
    const card = page.card('claude');
    await page.find(`${card}//span[normalize-space()='Missing']`, 30_000);
    expect(await page.text(card)).toContain('Install command: npm install -g @anthropic-ai/claude-code');
    await page.click(`${card}//button[normalize-space()='Install']`);
    const alert = await page.find(`//div[@role='dialog']//p[@role='alert']`, 30_000);
    const error = await app!.client.getElementText(alert);
    expect(error).toContain('npm ERR! code E503 registry unavailable for e2e');
    expect(error).toContain('npm install: install -g @anthropic-ai/claude-code');
    // The line sits below all cards in the dialog's scrolling area.
    await app!.client.executeScript('arguments[0].scrollIntoView()', [{ [ELEMENT_KEY]: alert }]);
    await screenshot('install-error');
    // The card stays "Missing" with its "Install" button usable again.
    await page.find(`${card}//button[normalize-space()='Install' and not(@disabled)]`);
    await page.find(`${card}//span[normalize-space()='Missing']`);
  });
});
