// A page reload at another window size: an agent in one of four panes finishes a response at
// 1600x1000, the window is made 800x600, the page reloads (Ctrl+R outside a terminal). The
// agent's pane then shows what the agent shows now (waiting, not "working"), what was typed
// before the reload reads as it was typed, and the next response is reported once it ends.
import { chmodSync, copyFileSync, existsSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ENTER, makeFixture, Page, removeFixture, screenshot, writeProgram, type Fixture } from './terminalSupport';

const RECORDINGS = resolve(__dirname, '..', 'agents', 'recordings');

// Plays a recording of a real agent's output into its terminal: the chunks as they came
// (pauses shortened), then touches DONE and waits without drawing anything more; keys and
// the terminal's answers to its queries are read and dropped.
const REPLAYER = String.raw`
const fs = require('node:fs');
const [raw, events, done] = process.argv.slice(2);
const bytes = fs.readFileSync(raw);
process.stdin.setRawMode(true);
process.stdin.on('data', () => {});
(async () => {
  let last = 0;
  for (const line of fs.readFileSync(events, 'utf8').split('\n')) {
    if (!line.trim()) continue;
    const e = JSON.parse(line);
    if (e.dir !== 'out') continue;
    await new Promise((r) => setTimeout(r, Math.min(50, Math.max(0, (e.t - last) * 1000))));
    last = e.t;
    fs.writeSync(1, bytes.subarray(e.off, e.off + e.len));
  }
  fs.writeFileSync(done, '');
})();
`;

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

/**
 * Codex's screens: a banner, an input line and a footer; each prompt keeps it busy for 3 s
 * under a status line as wide as the widest pane, then it writes `answer-N.txt` and waits.
 */
const FAKE_CODEX = `case "$1" in
  --version|-v) echo "codex-cli 0.46.0"; exit 0 ;;
  --help) echo "usage: codex"; exit 0 ;;
esac
banner() { printf '\\033[H\\033[2J  >_ OpenAI Codex (v0.46.0)\\r\\n\\r\\n'; }
idle() { printf '\\r\\n\\r\\n› \\r\\n\\r\\n  ? for shortcuts\\033[2A\\033[3G'; }
banner
idle
n=0
while IFS= read -r line; do
  n=$((n+1))
  s=0
  while [ $s -lt 3 ]; do
    banner
    printf '› %s\\r\\n\\r\\n• Working (%ss • esc to interrupt) reading src/parser/expressions.ts and src/parser/statements.ts for the grammar\\r\\n\\r\\n› \\r\\n\\r\\n  ? for shortcuts' "$line" "$s"
    s=$((s+1))
    sleep 1
  done
  echo "$line" > "answer-$n.txt"
  banner
  printf '› %s\\r\\n\\r\\n• Done.' "$line"
  idle
done
`;

const FEED_ROWS = `return [...document.querySelectorAll('[data-testid=activity-popover] [data-activity-item]')].map((r) => r.innerText)`;

async function newPane(page: Page, agent: string, count: number): Promise<string> {
  await page.openPicker();
  const card = page.card(agent);
  if (agent !== 'shell') await page.find(`${card}//span[normalize-space()='Installed']`, 30_000);
  await page.click(`${card}//button[normalize-space()='Start']`);
  return waitFor(
    () =>
      page.script<string>(
        `const panes = [...document.querySelectorAll('[data-terminal-pane]')];
         return panes.length === arguments[0] && panes.every((p) => p.querySelector('.xterm-rows')) ? panes.at(-1).dataset.terminalPane : '';`,
        [count],
      ),
    20_000,
    `pane ${count}`,
  );
}

/** The agent state shown on a pane's title row. */
const paneState = (page: Page, id: string) =>
  page.script<string>(
    `const dot = document.querySelector('[data-terminal-pane="' + arguments[0] + '"] [data-pane-header] [data-agent-state]');
     return dot ? dot.dataset.agentState : 'none';`,
    [id],
  );

async function finishedCount(page: Page): Promise<number> {
  const rows = await page.script<string[]>(FEED_ROWS);
  return rows.filter((r) => r.includes('Codex finished')).length;
}

describe('a reload at another window size', () => {
  it('shows the agent as it is now and reports its next response', async () => {
    fixture = makeFixture('reload-width', 'Wide Space');
    writeProgram(fixture, 'codex', FAKE_CODEX);
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    await app.client.setWindowRect(0, 0, 1600, 1000);
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);

    const agent = await newPane(page, 'codex', 1);
    for (let n = 2; n <= 4; n++) await newPane(page, 'shell', n);
    await page.waitForTerminalText(agent, '>_ OpenAI Codex (v0.46.0)', 30_000);
    await page.click(`//*[@id='terminal-${agent}']`);
    await page.typeInTerminal(agent, `first task${ENTER}`);
    await page.waitForTerminalText(agent, '• Done.', 30_000);
    await waitFor(async () => existsSync(join(fixture!.project, 'answer-1.txt')), 10_000, 'the first answer');
    await page.click(`//button[@title='AI Activity']`);
    await waitFor(async () => (await finishedCount(page)) === 1, 30_000, 'the first completion');
    await page.press('\uE00C'); // Escape closes the feed
    await waitFor(async () => (await paneState(page, agent)) !== 'working', 20_000, 'the agent waiting');

    await screenshot('agent-before-reload-1600x1000');
    // Narrower, then a reload with the keyboard focus outside the terminals.
    await app.client.setWindowRect(0, 0, 800, 600);
    await new Promise((r) => setTimeout(r, 1000));
    await page.reloadFromKeyboard();

    // The agent's screen as it is now: done and waiting, the busy line gone.
    const text = await page.waitForTerminalText(agent, '• Done.', 30_000);
    expect(text).not.toContain('esc to interrupt');
    expect(text).toContain('› first task');
    await waitFor(async () => !['working', 'none'].includes(await paneState(page, agent)), 20_000, 'the agent not working after the reload');
    await screenshot('agent-reload-800x600');

    // The next response is reported.
    await page.click(`//*[@id='terminal-${agent}']`);
    await page.typeInTerminal(agent, `second task${ENTER}`);
    await waitFor(async () => (await paneState(page, agent)) === 'working', 20_000, 'the agent working');
    await waitFor(async () => existsSync(join(fixture!.project, 'answer-2.txt')), 30_000, 'the second answer');
    await page.click(`//button[@title='AI Activity']`);
    await waitFor(async () => (await finishedCount(page)) === 2, 30_000, 'the second completion');
    await page.press('\uE00C');
    await waitFor(async () => (await paneState(page, agent)) !== 'working', 20_000, 'the agent waiting again');
  });

  it.each([
    { recording: 'claude-mock', narrower: false },
    { recording: 'claude-approval', narrower: false },
    { recording: 'claude-approval', narrower: true },
  ])('Claude Code\'s screen ($recording, made narrower: $narrower) after a reload is the screen it showed before', async ({ recording, narrower }) => {
    fixture = makeFixture('reload-claude', 'Claude Space');
    const replayer = join(fixture.bin, 'replay.cjs');
    writeFileSync(replayer, `#!/usr/bin/env node\n${REPLAYER}`);
    chmodSync(replayer, 0o755);
    for (const ext of ['raw', 'events.jsonl']) copyFileSync(join(RECORDINGS, `${recording}.${ext}`), join(fixture.dataHome, `rec.${ext}`));
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    await app.client.setWindowRect(0, 0, 1600, 1000);
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    const id = await newPane(page, 'shell', 1);
    await page.waitForTerminalText(id, 'e2e$');
    const done = join(fixture.dataHome, 'done');
    await page.click(`//*[@id='terminal-${id}']`);
    await page.typeInTerminal(id, `replay.cjs ${join(fixture.dataHome, 'rec.raw')} ${join(fixture.dataHome, 'rec.events.jsonl')} ${done}${ENTER}`);
    await waitFor(async () => existsSync(done), 60_000, 'the recording played');
    await new Promise((r) => setTimeout(r, 1000));
    if (narrower) {
      // The page that stays rewraps what it shows; the next one must show the same.
      await app.client.setWindowRect(0, 0, 800, 600);
      await new Promise((r) => setTimeout(r, 1500));
    }
    const size = narrower ? '800x600' : '1600x1000';
    const buffer = () => page.script<string>(`return window.__kelvraTerminals.bufferText(arguments[0])`, [id]);
    const rows = (await page.script<{ rows: number }>(`return window.__kelvraTerminals.geometry(arguments[0])`, [id])).rows;
    const screenOf = (text: string) => text.split('\n').slice(0, -1).slice(-rows);
    const before = await buffer();
    await screenshot(`${recording}-before-reload-${size}`);

    await page.reloadFromKeyboard();
    await waitFor(async () => (await page.script<number>(`return window.__kelvraTerminals?.ptyId(arguments[0]) ?? -1`, [id])) >= 0, 30_000, 'the terminal attached');
    await waitFor(async () => screenOf(await buffer()).join('\n') === screenOf(before).join('\n'), 15_000, 'the same screen').catch(() => {});
    const after = await buffer();
    await screenshot(`${recording}-after-reload-${size}`);
    // The screen row for row, and the lines above it that the agent's output scrolled away.
    expect(screenOf(after)).toEqual(screenOf(before));
    const scrolled = (text: string) => text.split('\n').slice(0, -1).slice(0, -rows).filter((l) => l.trim() !== '');
    expect(scrolled(after)).toEqual(scrolled(before));
  });

  it('a command line typed at one width reads as typed after a reload at another', async () => {
    fixture = makeFixture('reload-line', 'Line Space');
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    await app.client.setWindowRect(0, 0, 1600, 1000);
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    const id = await newPane(page, 'shell', 1);
    await page.waitForTerminalText(id, 'e2e$');
    const line = "echo '# appended from terminal' >> src/util.py; rm notes.txt; echo brand-new > added-now.txt";
    await page.click(`//*[@id='terminal-${id}']`);
    await page.typeInTerminal(id, line);
    await page.waitForTerminalText(id, 'added-now.txt');
    await screenshot('typed-line-before-reload-1600x1000');

    await app.client.setWindowRect(0, 0, 800, 600);
    await new Promise((r) => setTimeout(r, 1000));
    await page.reloadFromKeyboard();
    // The rows of the wrapped line, joined, are the line as typed.
    const joined = () =>
      page.script<string>(
        `return [...document.querySelectorAll('#terminal-' + arguments[0] + ' .xterm-rows > div')].map((r) => r.textContent.replace(/\u00a0/g, ' ')).join('')`,
        [id],
      );
    await waitFor(async () => (await joined()).includes(`e2e$ ${line}`), 30_000, 'the typed line after the reload').catch(async (e) => {
      throw new Error(`${String(e)}\n${await page.terminalText(id)}`);
    });
    await screenshot('typed-line-after-reload-800x600');
  });
});
