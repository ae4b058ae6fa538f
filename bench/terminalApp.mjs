// The real app prepared for the terminal benchmarks: a data folder with one active
// workspace of plain bash shells whose prompt is `PROMPT`, started through WebKitWebDriver
// with a renderer forced, once every shell shows its prompt.
import { readdirSync, readFileSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tempHome, webdriverSession } from './lib.mjs';

const APP_ID = 'com.kelvraworkspace.app';
export const PROMPT = 'kb$ ';
const WORKSPACE = 'Bench Space';

/**
 * A data folder with one active workspace holding `terminals` plain shells, and a HOME
 * whose login profile sets a short prompt.
 */
export function makeHome(terminals, extraSettings = {}) {
  const home = tempHome();
  const project = join(home, 'project');
  const userHome = join(home, 'home');
  const docs = join(home, 'data', APP_ID);
  for (const dir of [project, userHome, docs]) mkdirSync(dir, { recursive: true });
  writeFileSync(join(userHome, '.profile'), `PS1='${PROMPT}'\n`);
  const workspaceId = '7d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d';
  const now = new Date().toISOString();
  const workspace = { id: workspaceId, name: WORKSPACE, path: project, multiSource: false, color: '#3b82f6' };
  writeFileSync(
    join(docs, 'workspaces.json'),
    JSON.stringify({ workspaces: [{ ...workspace, openspecInitRequested: false, createdAt: now, updatedAt: now }], activeWorkspaceId: workspaceId }),
  );
  const sessions = Array.from({ length: terminals }, (_, i) => ({
    id: `b0000000-0000-4000-8000-00000000000${i + 1}`,
    workspaceId,
    title: `Shell ${i + 1}`,
    agentType: 'shell',
    agentStatus: 'idle',
    createdAt: now,
  }));
  writeFileSync(join(docs, 'terminals.json'), JSON.stringify({ sessions, activeSessionId: sessions[0]?.id ?? null }));
  writeFileSync(join(docs, 'settings.json'), JSON.stringify(extraSettings));
  const env = {
    HOME: userHome,
    SHELL: '/bin/bash',
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
  };
  return { home, env, ids: sessions.map((s) => s.id) };
}

/** The app's own process: started by WebKitWebDriver with this data folder. */
export function findAppPid(app, dataHome) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      if (cmd[0] !== app && !cmd[0].endsWith('/kelvra-workspace')) continue;
      if (readFileSync(`/proc/${name}/environ`, 'utf8').includes(`XDG_DATA_HOME=${dataHome}`)) return Number(name);
    } catch {
      // gone or not ours
    }
  }
  return 0;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(fn, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Starts the app on a prepared data folder and waits until every shell shows its prompt. */
export async function launch(app, terminals, { renderer = 'webgl', settings = {} } = {}) {
  const h = makeHome(terminals, settings);
  const s = await webdriverSession(app, h.env);
  try {
    return await prepare(app, h, s, renderer);
  } catch (e) {
    await s.stop();
    throw e;
  }
}

async function prepare(app, h, s, renderer) {
  await s.client.setTimeouts(0, 600_000, 600_000);
  await s.client.setWindowRect(0, 0, 1600, 1000);
  const script = (body, args = []) => s.client.executeScript(body, args);
  await waitFor(() => script(`return document.body.textContent.includes(arguments[0])`, [WORKSPACE]), 20_000, 'workspace');
  // The renderer is forced for this data folder; without the override the app picks it.
  await script(`localStorage.setItem('kelvra_terminal_renderer', arguments[0]); location.reload();`, [renderer]);
  await sleep(500);
  await waitFor(
    () =>
      script(
        `const T = window.__kelvraTerminals;
         return !!T && arguments[0].every((id) => T.ptyId(id) !== null && T.cursorLine(id).trimEnd() === arguments[1]);`,
        [h.ids, PROMPT.trimEnd()],
      ),
    30_000,
    'shell prompts',
  ).catch(async (e) => {
    console.error(await script(`const T = window.__kelvraTerminals; return JSON.stringify([!!T, arguments[0].map((id) => T && [T.ptyId(id), T.cursorLine(id), T.bufferText(id).trim().slice(-300)]), document.body.innerText.slice(0, 500)]);`, [h.ids]));
    throw e;
  });
  const pid = findAppPid(app, h.env.XDG_DATA_HOME);
  const usedRenderer = await script(
    `const el = document.querySelector('#terminal-pane-grid .xterm');
     return el && el.querySelector('.xterm-screen canvas') ? 'webgl' : 'dom';`,
  );
  return {
    ...h,
    session: s,
    pid,
    script,
    usedRenderer,
    async stop() {
      await s.stop();
      await sleep(300);
      rmSync(h.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}
