// Starts the real application under WebKitWebDriver (on the Xvfb display the test runner
// provides) with its own data folder, and offers a W3C WebDriver client to drive it.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import WebDriver, { type Client } from 'webdriver';
import { decodeReply } from '../bridge/ipc';

export const APP_BINARY = resolve(
  process.env.KELVRA_APP ?? join(__dirname, '..', '..', 'build', 'kelvra-workspace'),
);

function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const addr = srv.address();
      const port = typeof addr === 'object' && addr ? addr.port : 0;
      srv.close(() => res(port));
    });
    srv.on('error', rej);
  });
}

async function waitForPort(port: number, ms: number): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      const r = await fetch(`http://127.0.0.1:${port}/status`);
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`WebKitWebDriver did not start on port ${port}`);
}

export interface AppSession {
  client: Client;
  dataHome: string;
  /** Calls a backend command from the page; resolves with its result or rejects with the text. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /**
   * Puts one of the page's own modules (`source`, relative to ui/, e.g. 'bridge/ipc.ts'),
   * built from the same source as the page, into the current document as
   * `window[globalName]`, so a test can call the page's code in the app's engine.
   */
  loadPageModule(source: string, globalName: string): Promise<void>;
  /** What WebKitWebDriver and the app have written to standard error so far. */
  output(): string;
  /** Ends the session (and the app); the data folder stays unless `removeData`. */
  stop(removeData?: boolean): Promise<void>;
}

const pageModules = new Map<string, Promise<string>>();

/** A page module and what it imports, bundled into a script that defines `module`. */
function bundlePageModule(source: string): Promise<string> {
  let code = pageModules.get(source);
  if (code === undefined) {
    const ui = resolve(__dirname, '..');
    code = build({
      configFile: false,
      logLevel: 'silent',
      root: ui,
      build: {
        write: false,
        minify: false,
        lib: { entry: resolve(ui, source), formats: ['iife'], name: 'module' },
      },
    }).then((out) => {
      const first = Array.isArray(out) ? out[0] : out;
      if (!('output' in first)) throw new Error(`could not bundle ${source}`);
      return first.output[0].code;
    });
    pageModules.set(source, code);
  }
  return code;
}

export interface StartOptions {
  dataHome?: string;
  env?: Record<string, string>;
  route?: string;
}

interface Driver {
  process: ChildProcess;
  client: Client;
  output: () => string;
}

/** Ends the driver and everything it started (the app runs in its process group). */
function killDriver(driver: ChildProcess): void {
  try {
    if (driver.pid !== undefined) process.kill(-driver.pid, 'SIGKILL');
  } catch {
    driver.kill('SIGKILL');
  }
}

/** One WebKitWebDriver with a session on a freshly started app. */
async function startDriver(dataHome: string, env: Record<string, string>, sessionMs: number): Promise<Driver> {
  const port = await freePort();
  const driver: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      XDG_DATA_HOME: join(dataHome, 'data'),
      XDG_CONFIG_HOME: join(dataHome, 'config'),
      XDG_CACHE_HOME: join(dataHome, 'cache'),
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  // The app is the driver's child and writes to the same standard error.
  let driverErr = '';
  driver.stderr?.on('data', (d) => (driverErr += String(d)));
  let exited = '';
  driver.on('exit', (code, signal) => (exited = `WebKitWebDriver exited (${signal ?? `status ${code}`})\n`));
  try {
    await waitForPort(port, 15_000);
    const client = await WebDriver.newSession({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'warn',
      connectionRetryCount: 0,
      connectionRetryTimeout: sessionMs,
      capabilities: {
        browserName: 'kelvra-workspace',
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: APP_BINARY, args: ['--automation'] },
      } as WebdriverIO.Capabilities,
    });
    return { process: driver, client, output: () => driverErr + exited };
  } catch (e) {
    killDriver(driver);
    throw new Error(
      `the app did not start (${APP_BINARY}): ${String(e)}\n${exited}` +
        `---- output of WebKitWebDriver and the app ----\n${driverErr || '(none)'}`,
      { cause: e },
    );
  }
}

export async function startApp(options: StartOptions = {}): Promise<AppSession> {
  const dataHome = options.dataHome ?? mkdtempSync(join(tmpdir(), 'kelvra-e2e-'));
  // One attempt: an app that does not start fails the test with the driver's and the app's
  // own error output, so the cause is on record instead of hidden by a second try.
  const started = await startDriver(dataHome, options.env ?? {}, 90_000);
  const { client, process: driver, output } = started;
  await client.navigateTo(`kelvra://app${options.route ?? '/'}`);
  const session: AppSession = {
    client,
    dataHome,
    async invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
      // The raw reply crosses the driver unchanged and is decoded by the page's own code.
      const out = (await client.executeAsyncScript(
        `const [cmd, args, done] = arguments;
         window.webkit.messageHandlers.kelvra.postMessage({ cmd, args })
           .then((raw) => done({ raw }), (e) => done({ error: e && e.message !== undefined ? e.message : String(e) }));`,
        [cmd, args],
      )) as { raw?: unknown; error?: string };
      if (out.error !== undefined) throw new Error(out.error);
      return decodeReply(out.raw) as T;
    },
    async loadPageModule(source: string, globalName: string) {
      const code = await bundlePageModule(source);
      await client.executeScript(`window[arguments[1]] = (function () { ${code}; return module; })();`, [source, globalName]);
    },
    output,
    async stop(removeData = false) {
      try {
        await client.deleteSession();
      } catch {
        // the app may already be gone
      }
      driver.kill();
      if (removeData) {
        try {
          rmSync(dataHome, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
        } catch {
          // the engine's helper processes may still be writing their caches
        }
      }
    },
  };
  return session;
}

/** Polls `fn` until it returns a truthy value. */
export async function waitFor<T>(fn: () => Promise<T>, ms = 10_000, what = 'condition'): Promise<T> {
  const end = Date.now() + ms;
  let last: unknown;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
}

export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

/**
 * Clicks an element as a user does: scrolls it into view, checks that the element at its
 * on-screen centre (document.elementFromPoint) is that element or inside it, so a control
 * covered by another one fails the test, then moves the pointer there and presses and
 * releases the left button through the WebDriver actions API.
 */
export async function pointerClick(client: Client, elementId: string): Promise<void> {
  const element = { [ELEMENT_KEY]: elementId };
  // The element's place is taken once it has stayed the same for three frames (a dialog
  // that is still growing or a list still filling would move it under the pointer).
  const at = (await client.executeAsyncScript(
    `const [el, done] = arguments;
     el.scrollIntoView({ block: 'center', inline: 'center' });
     const place = () => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].join(); };
     let last = place(), same = 0, frames = 0;
     const measure = () => {
       const r = el.getBoundingClientRect();
       const x = Math.floor(r.left + r.width / 2);
       const y = Math.floor(r.top + r.height / 2);
       const hit = document.elementFromPoint(x, y);
       const name = (n) => n ? n.tagName.toLowerCase() + (n.id ? '#' + n.id : '') +
         (n.getAttribute('title') ? '[title="' + n.getAttribute('title') + '"]' : '') +
         ' "' + (n.textContent || '').trim().slice(0, 40) + '"' : 'nothing';
       done({ x, y, width: r.width, height: r.height, inside: hit !== null && el.contains(hit), hit: name(hit), target: name(el) });
     };
     const frame = () => {
       const now = place();
       same = now === last ? same + 1 : 0;
       last = now;
       if (same >= 3 || ++frames > 120) measure(); else requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
    [element],
  )) as { x: number; y: number; width: number; height: number; inside: boolean; hit: string; target: string };
  if (at.width === 0 || at.height === 0) throw new Error(`cannot click ${at.target}: it has no size on screen`);
  if (!at.inside) throw new Error(`cannot click ${at.target}: at its centre (${at.x}, ${at.y}) the page shows ${at.hit}`);
  await client.performActions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y, duration: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ]);
  await client.releaseActions();
}
