// An agent that reports its own events: a stand-in `claude` first on PATH runs, through the
// app's launcher, with the hook settings the launcher adds for that run, and calls the hooks
// the way Claude Code does (SessionStart, UserPromptSubmit, PreToolUse, PermissionRequest,
// Stop). The pane goes working -> needs approval -> finished with one item that quotes the
// prompt; "Allow" on the question's desktop notification reaches the agent through its
// hook, and the conversation's id is kept with the terminal.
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
 * A Claude Code-like agent that learns its hook program from the `--settings` the launcher
 * gave it (and says so on its screen when it got none), fires each hook with Claude Code's
 * JSON on standard input, and takes the answer to its permission question from the
 * PermissionRequest hook's output (or from a key in the terminal).
 */
function hookedClaude(project: string): string {
  return `for a in "$@"; do case "$a" in --version) echo "2.1.351 (Claude Code)"; exit 0 ;; esac; done
settings=''
while [ $# -gt 0 ]; do
  if [ "$1" = --settings ]; then settings="$2"; shift; fi
  shift
done
hook=$(printf '%s' "$settings" | grep -o "'[^']*' hook claude SessionStart" | head -1 | sed "s/' hook claude SessionStart//; s/^'//")
fire() { [ -n "$hook" ] && printf '%s' "$2" | "$hook" hook claude "$1"; }
box() { printf '\\033[H\\033[2J Claude Code v2.1.351 %s\\r\\n\\r\\n%s\\r\\n\\r\\n────\\r\\n❯ \\r\\n────\\r\\n  %s\\033[3;3H' "\${hook:+(hooked)}" "$1" "$2"; }
fire SessionStart '{"session_id":"conv-e2e","source":"startup"}'
box '' '? for shortcuts'
IFS= read -r line
fire UserPromptSubmit "{\\"session_id\\":\\"conv-e2e\\",\\"prompt\\":\\"$line\\"}"
for s in 1 2; do box "✢ Pondering… ($s s)" 'esc to interrupt'; sleep 1; done
fire PreToolUse '{"session_id":"conv-e2e","tool_name":"Write","tool_input":{"file_path":"hello.txt","content":"hi"}}'
printf 'hi\\n' > '${join(project, 'hello.txt')}'
printf '\\033[H\\033[2J Bash command\\r\\n rm -rf build\\r\\n\\r\\n Do you want to proceed?\\r\\n ❯ 1. Yes\\r\\n   2. No\\r\\n\\r\\n Esc to cancel'
answer=$(fire PermissionRequest '{"session_id":"conv-e2e","tool_name":"Bash"}')
case "$answer" in
  *'"allow"'*) ;;
  *) IFS= read -r key ;;
esac
fire PreToolUse '{"session_id":"conv-e2e","tool_name":"Bash"}'
box "● Allowed by PermissionRequest hook: \${answer:+yes}" 'esc to interrupt'
sleep 1
box '● Done.\\r\\n\\r\\n✻ Worked for 3s' '? for shortcuts'
fire Stop '{"session_id":"conv-e2e","stop_hook_active":false}'
IFS= read -r line
`;
}

const rowsScript = `return [...document.querySelectorAll('[data-testid=activity-popover] [data-activity-item]')].map((r) => r.innerText)`;

describe('agents that report their own events', () => {
  it('shows working, needs approval and finished from the hooks, with one item, and answers from the notification', async () => {
    fixture = makeFixture('hooks', 'Hook Space');
    writeProgram(fixture, 'claude', hookedClaude(fixture.project));
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);

    await page.openPicker();
    const card = page.card('claude');
    await page.find(`${card}//span[normalize-space()='Installed']`, 30_000);
    await page.click(`${card}//button[normalize-space()='Start']`);
    const id = await page.onlyTerminal();
    // Started through the launcher: the agent got the hook settings.
    await page.waitForTerminalText(id, 'Claude Code v2.1.351 (hooked)', 30_000);
    const look = () =>
      page.script<string>(
        `return document.querySelector('[data-terminal-pane="' + arguments[0] + '"] [data-agent-state]').dataset.agentState`,
        [id],
      );
    // The window counts as in the background from here, so questions raise notifications.
    await page.script(`document.hasFocus = () => false;`);

    await page.typeInTerminal(id, 'say hi in hello.txt');
    await page.typeInTerminal(id, ENTER);
    await waitFor(async () => (await look()) === 'working', 20_000, 'the working state');
    await page.waitForTerminalText(id, 'Do you want to proceed?', 30_000);
    await waitFor(async () => (await look()) === 'approval', 20_000, 'the needs-approval state');
    await screenshot('hooks-approval');

    await page.click(`//button[@title='AI Activity']`);
    const asked = await waitFor(
      async () => {
        const ids = await page.script<string[]>(
          `return [...document.querySelectorAll('[data-testid=activity-popover] [data-activity-item]')]
             .filter((r) => r.innerText.includes('needs your approval')).map((r) => r.dataset.activityItem)`,
        );
        return ids[0];
      },
      20_000,
      'the approval item',
    );
    // "Allow" on the desktop notification of that item (what the notification service
    // sends back when its button is clicked).
    await page.script(`window.__KELVRA__.emit('notification-activated', { tag: arguments[0], action: 'allow' });`, [asked]);
    await page.waitForTerminalText(id, 'Allowed by PermissionRequest hook: yes', 20_000);

    const rows = (await waitFor(
      async () => {
        const texts = await page.script<string[]>(rowsScript);
        return texts.some((r) => r.includes('Claude Code finished')) && texts.some((r) => r.includes('hello.txt'))
          ? texts
          : undefined;
      },
      30_000,
      'the finished item and the file item',
    ))!;
    const finished = rows.filter((r) => r.includes('Claude Code finished'));
    expect(finished).toHaveLength(1);
    expect(finished[0]).toContain('“say hi in hello.txt”');
    await waitFor(async () => (await look()) !== 'working', 20_000, 'the end of the response');
    await screenshot('hooks-finished');
    expect(storedTerminals(fixture).sessions[0]).toMatchObject({
      agentSessionId: 'conv-e2e',
      lastPrompt: 'say hi in hello.txt',
      title: 'Claude Code: say hi in hello.txt',
    });
    // Nothing more comes of the screens drawn after the end.
    await new Promise((r) => setTimeout(r, 4000));
    expect((await page.script<string[]>(rowsScript)).filter((r) => r.includes('Claude Code finished'))).toHaveLength(1);
  });
});
