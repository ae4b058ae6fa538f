// Shared steps of the end-to-end tests of the main window's views: documents written into a
// data folder before the app starts, the window's size, window pictures for the
// screenshots, and pointer and key input that the Page helpers do not cover (a click at
// a given point of an element, a drag, typed keys, the wheel).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ELEMENT_KEY, waitFor, type AppSession } from './harness';
import type { Page } from './terminalSupport';

export const APP_ID = 'com.kelvraworkspace.app';

/** Writes one of the app's documents (`workspaces`, `terminals`, `activity`, `settings`). */
export function writeDocument(dataHome: string, name: string, value: unknown): void {
  const docs = join(dataHome, 'data', APP_ID);
  mkdirSync(docs, { recursive: true });
  writeFileSync(join(docs, `${name}.json`), JSON.stringify(value));
}

/** A settings document with every default but the theme. */
export function writeSettings(dataHome: string, themePreset: string): void {
  writeDocument(dataHome, 'settings', {
    sessionTimeoutMinutes: 0,
    persistHistory: true,
    maxHistoryEntries: 1000,
    defaultTerminalCount: 1,
    defaultFontSize: 10,
    themePreset,
    githubToken: '',
    petEnabled: false,
    petId: 'clawd',
    petScale: 0.45,
  });
}

export interface WorkspaceSpec {
  id: string;
  name: string;
  path?: string;
  multiSource?: boolean;
  color?: string;
}

export interface TerminalSpec {
  id: string;
  workspaceId: string;
  title: string;
  sourcePath?: string;
}

/** The workspaces and terminals documents, the first workspace and terminal active unless named. */
export function writeWorkspaces(
  dataHome: string,
  workspaces: WorkspaceSpec[],
  terminals: TerminalSpec[],
  active: { workspaceId?: string; sessionId?: string } = {},
): void {
  const now = new Date().toISOString();
  writeDocument(dataHome, 'workspaces', {
    workspaces: workspaces.map((w) => ({
      multiSource: false,
      color: '#3b82f6',
      openspecInitRequested: false,
      createdAt: now,
      updatedAt: now,
      ...w,
    })),
    activeWorkspaceId: active.workspaceId ?? workspaces[0]?.id ?? null,
  });
  writeDocument(dataHome, 'terminals', {
    sessions: terminals.map((t) => ({ agentType: 'shell', createdAt: now, ...t })),
    activeSessionId: active.sessionId ?? terminals[0]?.id ?? null,
  });
}

/** Sets the main window's page to `width` × `height` CSS pixels and waits until it is. */
export async function sizeWindow(app: AppSession, page: Page, width: number, height: number): Promise<void> {
  await app.invoke('window_set_size', { label: 'main', width, height, logical: true });
  await waitFor(
    () => page.script<boolean>('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]),
    20_000,
    `a ${width}x${height} window`,
  );
}

/**
 * Saves the window's picture (WebDriver's) as <name>.png under the folder KELVRA_E2E_SHOTS
 * names (subfolders made as needed); does nothing without it.
 */
export async function windowShot(app: AppSession, name: string): Promise<void> {
  const folder = process.env.KELVRA_E2E_SHOTS;
  if (!folder) return;
  // The window shows a frame a little after the document changed.
  await new Promise((r) => setTimeout(r, 1000));
  const file = join(folder, `${name}.png`);
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, Buffer.from(await app.client.takeScreenshot(), 'base64'));
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

/** The element's box in the viewport. */
export async function boxOf(page: Page, xpath: string): Promise<Box> {
  return page.app.client.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`,
    [{ [ELEMENT_KEY]: await page.find(xpath) }],
  ) as Promise<Box>;
}

/** What the page shows at a point: whether it is the element or inside it, and its name. */
async function hitAt(page: Page, xpath: string, x: number, y: number): Promise<{ inside: boolean; hit: string }> {
  return page.app.client.executeScript(
    `const [el, x, y] = arguments;
     const hit = document.elementFromPoint(x, y);
     return { inside: hit !== null && el.contains(hit), hit: hit ? hit.tagName.toLowerCase() + ' "' + (hit.textContent || '').trim().slice(0, 40) + '"' : 'nothing' };`,
    [{ [ELEMENT_KEY]: await page.find(xpath) }, x, y],
  ) as Promise<{ inside: boolean; hit: string }>;
}

/**
 * Clicks the element with the pointer `dx` px from its left edge at its middle height (a
 * row of which only the left part is in sight), after checking that the page shows the
 * element there.
 */
export async function clickAt(page: Page, xpath: string, dx: number): Promise<void> {
  const box = await boxOf(page, xpath);
  const x = Math.floor(box.left + dx);
  const y = Math.floor(box.top + box.height / 2);
  const { inside, hit } = await hitAt(page, xpath, x, y);
  if (!inside) throw new Error(`cannot click ${xpath} at (${x}, ${y}): the page shows ${hit}`);
  await pointer(page, [
    { type: 'pointerMove', origin: 'viewport', x, y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
}

/**
 * Whether the page shows the element (or something inside it) at its centre, or `dx` px
 * from its left edge: it would take a click there.
 */
export async function reachable(page: Page, xpath: string, dx?: number): Promise<boolean> {
  const box = await boxOf(page, xpath);
  if (box.width === 0 || box.height === 0) return false;
  const x = Math.floor(box.left + (dx ?? box.width / 2));
  return (await hitAt(page, xpath, x, Math.floor(box.top + box.height / 2))).inside;
}

/** Presses the left button at (x0, y0), moves to (x1, y1) in steps and releases it. */
export async function drag(page: Page, from: [number, number], to: [number, number]): Promise<void> {
  const steps = 8;
  const moves = Array.from({ length: steps }, (_, i) => ({
    type: 'pointerMove',
    origin: 'viewport',
    x: Math.round(from[0] + ((to[0] - from[0]) * (i + 1)) / steps),
    y: Math.round(from[1] + ((to[1] - from[1]) * (i + 1)) / steps),
    duration: 50,
  }));
  await pointer(page, [
    { type: 'pointerMove', origin: 'viewport', x: from[0], y: from[1], duration: 0 },
    { type: 'pointerDown', button: 0 },
    ...moves,
    { type: 'pointerUp', button: 0 },
  ]);
}

async function pointer(page: Page, actions: object[]): Promise<void> {
  await page.app.client.performActions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
  await page.app.client.releaseActions();
}

/** Types text as key presses (each character pressed and released). */
export async function typeKeys(page: Page, text: string): Promise<void> {
  const actions = [...text].flatMap((ch) => [
    { type: 'keyDown', value: ch },
    { type: 'keyUp', value: ch },
  ]);
  await page.app.client.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await page.app.client.releaseActions();
}

/** Turns the wheel over the point (x, y) by (deltaX, deltaY) pixels. */
export async function wheel(page: Page, x: number, y: number, deltaX: number, deltaY: number): Promise<void> {
  await page.app.client.performActions([
    { type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', origin: 'viewport', x, y, deltaX, deltaY, duration: 0 }] },
  ]);
  await page.app.client.releaseActions();
}
