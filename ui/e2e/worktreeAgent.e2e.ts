// An agent in its own worktree, in one step, in the real app with a real repository: in the
// agent picker, "New worktree..." with a branch name typed on the keyboard and the ignored
// `.env` ticked with the pointer starts a terminal whose shell runs in the new worktree
// beside the project (`pwd`, `git worktree list`), with `.env` copied there. The choice is
// remembered for the workspace: the next worktree, at the other window size and for a
// (stand-in) Claude Code, gets `.env` without being asked.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import {
  ENTER,
  makeFixture,
  Page,
  removeFixture,
  storedTerminals,
  windowPicture,
  writeProgram,
  type Fixture,
} from './terminalSupport';

let fixture: Fixture;
let app: AppSession;
let page: Page;

const git = (cwd: string, ...args: string[]) =>
  execFileSync('git', ['-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', ...args], { cwd, encoding: 'utf8' });

async function windowSize(width: number, height: number): Promise<void> {
  await app.invoke('window_set_size', { label: 'main', width, height, logical: true });
  await waitFor(
    () => page.script<boolean>('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]),
    20_000,
    `a ${width}x${height} window`,
  );
}

/** The id of the terminal whose folder is `folder`, once its widget shows a prompt. */
async function terminalIn(folder: string): Promise<string> {
  const id = await waitFor(
    async () => storedTerminals(fixture).sessions.find((s) => s.sourcePath === folder)?.id ?? '',
    20_000,
    `a terminal in ${folder}`,
  );
  await page.waitForTerminalText(id, 'e2e$', 30_000);
  return id;
}

beforeAll(async () => {
  fixture = makeFixture('worktree', 'Tree Space');
  const { project } = fixture;
  writeFileSync(join(project, '.gitignore'), '.env\nnode_modules/\n');
  git(project, 'init', '-q', '-b', 'main');
  git(project, 'add', '-A');
  git(project, 'commit', '-q', '-m', 'start');
  writeFileSync(join(project, '.env'), 'API_KEY=from-the-main-tree\n');
  // A stand-in Claude Code: answers its version probe, then says where it runs.
  writeProgram(
    fixture,
    'claude',
    `[ "$1" = --version ] && { echo "2.0.14 (Claude Code)"; exit 0; }
echo "claude runs in $(pwd)"
exec sh -i\n`,
  );
  app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
  page = new Page(app);
  await page.find(`//span[normalize-space()='Tree Space']`);
  await page.useDomRenderer();
  await page.find(`//span[normalize-space()='Tree Space']`);
});

afterAll(async () => {
  await app?.stop();
  if (fixture) removeFixture(fixture);
});

describe('an agent in its own worktree', () => {
  it('at 800x600: "New worktree..." with a branch name starts a shell in the new worktree with the chosen .env', async () => {
    await windowSize(800, 600);
    await page.openPicker();
    const shellRow = page.card('shell');
    await page.find(`${page.card('claude')}//button[normalize-space()='New worktree...']`, 30_000);
    await windowPicture(app, '800x600-picker');
    await page.click(`${shellRow}//button[normalize-space()='New worktree...']`);

    // The branch name is typed on the keyboard into the field that has the focus.
    await page.find(`//input[@placeholder='feature/my-change']`);
    await page.keyboard('agent/one');
    await page.click(`//label[.//span[normalize-space()='.env']]//input[@type='checkbox']`);
    await windowPicture(app, '800x600-new-worktree-form');
    await page.press(ENTER);

    const worktree = join(fixture.dataHome, 'project-agent-one');
    const id = await terminalIn(worktree);
    // The answers are worked out by the shell ($((...))), so the typed line itself (which may
    // wrap in a narrow pane) never matches them.
    await page.typeInTerminal(
      id,
      `[ "$(pwd)" = '${worktree}' ] && echo IN-$((1+1))-WORKTREE; ` +
        `git worktree list | grep -q '^${worktree} .*\\[agent/one\\]' && echo LISTED-$((2+1)); cat .env`,
    );
    await page.typeInTerminal(id, ENTER);
    const text = await page.waitForTerminalText(id, 'API_KEY=from-the-main-tree');
    expect(text).toContain('IN-2-WORKTREE');
    expect(text).toContain('LISTED-3');
    await windowPicture(app, '800x600-shell-in-worktree');

    expect(git(fixture.project, 'worktree', 'list')).toMatch(/project-agent-one +[0-9a-f]+ \[agent\/one\]/);
    expect(readFileSync(join(worktree, '.env'), 'utf8')).toBe('API_KEY=from-the-main-tree\n');
    // The workspace keeps its folder; the terminal has its own.
    const doc = JSON.parse(readFileSync(join(fixture.dataHome, 'data', 'com.kelvraworkspace.app', 'workspaces.json'), 'utf8'));
    expect(doc.workspaces[0]).toMatchObject({ path: fixture.project, multiSource: false, worktreeCopyFiles: ['.env'] });
    expect(storedTerminals(fixture).sessions.find((s) => s.id === id)?.title).toBe('Terminal 1 (agent/one)');
  });

  it('at 1600x1000: the next worktree gets the remembered .env without asking, for Claude Code', async () => {
    await windowSize(1600, 1000);
    await page.openPicker();
    const claude = page.card('claude');
    await page.find(`${claude}//button[normalize-space()='New worktree...']`, 30_000);
    await windowPicture(app, '1600x1000-picker');
    await page.click(`${claude}//button[normalize-space()='New worktree...']`);
    const summary = await page.text(`//*[@data-testid='worktree-copy-summary']`);
    expect(summary).toContain('Copied into the worktree: .env');
    expect(await page.script<number>(`return document.querySelectorAll('[data-testid=worktree-form] input[type=checkbox]').length`)).toBe(0);

    // A bad name is refused with the branch operations' text, nothing is made.
    await page.keyboard('-x');
    await page.click(`//button[normalize-space()='Create and start']`);
    expect(await page.text(`//*[@data-testid='worktree-form']//*[@role='alert']`)).toBe('Invalid branch name');
    await page.click(`//input[@placeholder='feature/my-change']`);
    await page.press('\uE003');
    await page.press('\uE003');
    await page.keyboard('agent/two');
    await windowPicture(app, '1600x1000-new-worktree-remembered');
    await page.click(`//button[normalize-space()='Create and start']`);

    const worktree = join(fixture.dataHome, 'project-agent-two');
    const id = await waitFor(
      async () => storedTerminals(fixture).sessions.find((s) => s.sourcePath === worktree)?.id ?? '',
      20_000,
      'the Claude Code terminal',
    );
    await page.waitForTerminalText(id, `claude runs in ${worktree}`, 30_000);
    expect(readFileSync(join(worktree, '.env'), 'utf8')).toBe('API_KEY=from-the-main-tree\n');
    expect(existsSync(join(fixture.dataHome, 'project--x'))).toBe(false);
    expect(git(fixture.project, 'branch', '--format=%(refname:short)').trim().split('\n').sort()).toEqual([
      'agent/one',
      'agent/two',
      'main',
    ]);
    expect(storedTerminals(fixture).sessions.find((s) => s.id === id)?.title).toBe('Claude Code (agent/two)');
    await windowPicture(app, '1600x1000-agent-in-worktree');
  });
});
