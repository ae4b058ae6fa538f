// The main window with and without composited drawing (KELVRA_COMPOSITING), whatever the
// machine would pick by itself: the app reports what it chose, and a terminal shows what
// its shell printed on the real screen with either terminal renderer (a WebGL canvas that
// is never painted into the window, or a failing WebGL context that left no fallback,
// would leave the terminal blank).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ENTER, makeFixture, Page, removeFixture, type Fixture } from './terminalSupport';
import { xWindowsWithRole } from './x11';

const APP_ID = 'com.kelvraworkspace.app';
const TERMINAL_ID = 'c0000000-0000-4000-8000-000000000001';
const MARK = '################################################';

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

/** The fixture's workspace with one plain shell terminal, saved before the app starts. */
function withShellTerminal(f: Fixture): void {
  const now = new Date().toISOString();
  const session = { id: TERMINAL_ID, workspaceId: f.workspaceId, title: 'Shell', agentType: 'shell', agentStatus: 'idle', createdAt: now };
  writeFileSync(join(f.dataHome, 'data', APP_ID, 'terminals.json'), JSON.stringify({ sessions: [session], activeSessionId: TERMINAL_ID }));
}

/**
 * The share of pixels of the element's on-screen area that differ from its background
 * (the colour of its top-left corner), read from the X server's copy of the main window:
 * what the user sees, not what the page thinks it drew.
 */
async function inkShare(page: Page, selector: string): Promise<number> {
  const [x, y, width, height] = await page.script<number[]>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.ceil(r.left), Math.ceil(r.top), Math.floor(r.width), Math.floor(r.height)];`,
    [selector],
  );
  const windows = xWindowsWithRole('main').filter((w) => w.viewable);
  expect(windows).toHaveLength(1);
  const dir = mkdtempSync(join(tmpdir(), 'kelvra-e2e-ink-'));
  try {
    const shot = join(dir, 'window.png');
    execFileSync('import', ['-window', windows[0].id, shot], { stdio: 'ignore' });
    const crop = join(dir, 'crop.png');
    execFileSync('convert', [shot, '-crop', `${width}x${height}+${x}+${y}`, '+repage', crop]);
    const background = execFileSync('convert', [crop, '-format', '%[pixel:p{1,1}]', 'info:'], { encoding: 'utf8' }).trim();
    const share = execFileSync(
      'convert',
      [crop, '-fuzz', '8%', '-fill', 'black', '-opaque', background, '-fill', 'white', '+opaque', 'black', '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:'],
      { encoding: 'utf8' },
    );
    return Number(share);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('drawing with and without compositing', () => {
  const cases = [
    { compositing: 'off', renderer: 'dom' },
    { compositing: 'off', renderer: 'webgl' },
    { compositing: 'on', renderer: 'webgl' },
    { compositing: 'on', renderer: 'dom' },
  ] as const;

  it.each(cases)('compositing $compositing, $renderer renderer asked for: the terminal shows its text', async ({ compositing, renderer }) => {
    fixture = makeFixture('compositing', 'Paint Space');
    withShellTerminal(fixture);
    app = await startApp({ dataHome: fixture.dataHome, env: { ...fixture.env, KELVRA_COMPOSITING: compositing } });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);

    const info = await app.invoke<{ compositing: boolean; terminalRenderer: string }>('graphics_info');
    expect(info.compositing).toBe(compositing === 'on');
    // Without compositing the app's own choice is the DOM renderer.
    if (compositing === 'off') expect(info.terminalRenderer).toBe('dom');

    await page.script(`localStorage.setItem('kelvra_terminal_renderer', arguments[0]); location.reload();`, [renderer]);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    const screen = `#terminal-${TERMINAL_ID} .xterm-screen`;
    await waitFor(
      () => page.script<boolean>(`return (window.__kelvraTerminals?.bufferText(arguments[0]) ?? '').includes('e2e$')`, [TERMINAL_ID]),
      30_000,
      'the shell prompt',
    );
    const before = await inkShare(page, screen);

    await page.typeInTerminal(TERMINAL_ID, `yes '${MARK}' | head -n 15${ENTER}`);
    await waitFor(
      () =>
        page.script<boolean>(
          `return (window.__kelvraTerminals?.bufferText(arguments[0]) ?? '').split('\\n').filter((l) => l.trim() === arguments[1]).length === 15`,
          [TERMINAL_ID, MARK],
        ),
      30_000,
      'the printed lines in the buffer',
    );
    // The lines reach the screen a frame or two after the widget parsed them.
    const after = await waitFor(
      async () => {
        const share = await inkShare(page, screen);
        return share > 0.02 && share > before * 4 ? share : 0;
      },
      20_000,
      'the printed lines on screen',
    );
    expect(after).toBeGreaterThan(0.02);
  });
});
