// What a user clicks and reads in the main window, at the first-start size (800×600) and at
// a large one (1600×1000), driven with the real pointer: the workspace row menu lies above
// the other rows; every tab stays clickable with the active one in view; the pane's title
// row and the pane's padding hide no terminal cell; text selected by dragging is highlighted,
// the highlight follows scrolling output and goes on a click; the agents' symbol glyphs are drawn;
// the agent picker's buttons are all reachable; Escape closes the topmost dialog.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { ESCAPE, makeFixture, Page, removeFixture, screenshot, type Fixture } from './terminalSupport';

const APP_ID = 'com.kelvraworkspace.app';

// The symbols agents and prompts draw: powerline, a Nerd Font icon, Claude Code's bullets
// and frames, a braille spinner frame.
const GLYPHS = ['\u{e0b0}', '\u{f113}', '\u{23fa}', '\u{23f5}', '\u{2b1d}', '\u{273b}', '\u{23bf}', '\u{280b}'];
const TITLES = [
  'Claude Code: refactor the parser module',
  'Codex: write the missing tests',
  'Gemini: review the last commit',
  'Plain Shell',
];

/** A data folder with three workspaces; the first holds four terminals with long titles. */
function layoutFixture(): Fixture {
  const f = makeFixture('layout', 'Alpha Space');
  const docs = join(f.dataHome, 'data', APP_ID);
  const now = new Date().toISOString();
  const workspace = (id: string, name: string) => ({
    id,
    name,
    path: f.project,
    multiSource: false,
    color: '#3b82f6',
    openspecInitRequested: false,
    createdAt: now,
    updatedAt: now,
  });
  writeFileSync(
    join(docs, 'workspaces.json'),
    JSON.stringify({
      workspaces: [
        workspace(f.workspaceId, 'Alpha Space'),
        workspace('3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a02', 'Beta Space'),
        workspace('3f6b2a7e-1c4d-4e8f-9a0b-5c6d7e8f9a03', 'Gamma Space'),
      ],
      activeWorkspaceId: f.workspaceId,
    }),
  );
  writeFileSync(
    join(docs, 'terminals.json'),
    JSON.stringify({
      sessions: TITLES.map((title, i) => ({
        id: `7a1b2c3d-0000-4000-8000-00000000000${i}`,
        workspaceId: f.workspaceId,
        title,
        agentType: 'shell',
        createdAt: now,
      })),
      activeSessionId: '7a1b2c3d-0000-4000-8000-000000000000',
    }),
  );
  writeFileSync(join(f.project, 'glyphs.txt'), `GLYPHS ${GLYPHS.join(' ')} END\n`);
  return f;
}

interface PaneBoxes {
  id: string;
  header: number[];
  screen: number[];
  lastRow: number[];
  host: number[];
  pane: number[];
  clipped: boolean;
  hit: boolean;
}

const dialogOpen = (page: Page, title: string) =>
  page.script<boolean>(`return !!document.querySelector('[role=dialog][aria-label="' + arguments[0] + '"]')`, [title]);

describe.each([
  [800, 600],
  [1600, 1000],
])('the main window at %i×%i', (width, height) => {
  let fixture: Fixture;
  let app: AppSession;
  let page: Page;
  const size = `${width}x${height}`;

  beforeAll(async () => {
    fixture = layoutFixture();
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    page = new Page(app);
    await page.find(`//span[normalize-space()='Alpha Space']`);
    // The widget's text is read from the DOM renderer's rows.
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='Alpha Space']`);
    await app.invoke('window_set_size', { label: 'main', width, height, logical: true });
    await waitFor(
      () => page.script<boolean>('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]),
      20_000,
      `a ${size} window`,
    );
    await waitFor(
      () => page.script<boolean>(`return document.querySelectorAll('[data-terminal-pane] .xterm-rows').length === 4`),
      30_000,
      'four terminal widgets',
    );
    for (let i = 0; i < 4; i++) await page.waitForTerminalText(`7a1b2c3d-0000-4000-8000-00000000000${i}`, 'e2e$', 30_000);
  });

  afterAll(async () => {
    await app?.stop();
    if (fixture) removeFixture(fixture);
  });

  it('hides no terminal cell under the pane title rows or below the padding, and ellipsises long titles', async () => {
    await screenshot(`layout-${size}-four-panes`);
    // Each pane is checked once its rows are fitted to the settled layout.
    const panes = (await waitFor(
      () =>
        page.script<PaneBoxes[] | null>(
          `const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
           const out = [];
           for (const pane of document.querySelectorAll('[data-terminal-pane]')) {
             const rows = pane.querySelector('.xterm-rows');
             if (!rows || rows.children.length === 0) return null;
             const last = rows.children[rows.children.length - 1];
             const title = pane.querySelector('[data-pane-title]');
             const lr = last.getBoundingClientRect();
             const hitEl = document.elementFromPoint(lr.left + 4, lr.bottom - 2);
             out.push({
               id: pane.dataset.terminalPane,
               header: box(pane.querySelector('[data-pane-header]')),
               screen: box(pane.querySelector('.xterm-screen')),
               lastRow: box(last),
               host: box(pane.querySelector('.terminal-host')),
               pane: box(pane),
               clipped: title.scrollWidth > title.clientWidth && getComputedStyle(title).textOverflow === 'ellipsis',
               hit: !!hitEl && pane.querySelector('.xterm').contains(hitEl),
             });
           }
           return out.length === 4 ? out : null;`,
        ),
      20_000,
      'four fitted panes',
    )) as PaneBoxes[];
    for (const p of panes) {
      // The title row lies above the widget and inside the pane.
      expect(p.header[3], `title row of ${p.id} above its cells`).toBeLessThanOrEqual(p.screen[1] + 0.5);
      expect(p.header[0]).toBeGreaterThanOrEqual(p.pane[0]);
      expect(p.header[2]).toBeLessThanOrEqual(p.pane[2] + 0.5);
      // The last row lies inside the host (inside the padding) and shows at its place.
      expect(p.lastRow[3], `last row of ${p.id} inside its host`).toBeLessThanOrEqual(p.host[3] + 0.5);
      expect(p.hit, `last row of ${p.id} not covered`).toBe(true);
    }
    // The lower panes reach down to the window's bottom edge (less the grid's 8 px padding):
    // no strip of the window is left unused below them.
    const bottom = Math.max(...panes.map((p) => p.pane[3]));
    expect(bottom).toBeGreaterThanOrEqual(height - 8 - 1);
    expect(bottom).toBeLessThanOrEqual(height);
    // The long agent titles do not fit a quarter of the window at 800×600: they end in an ellipsis.
    if (width === 800) expect(panes.filter((p) => p.clipped).length).toBeGreaterThan(0);
  });

  it('selects terminal text by dragging the pointer: the highlight is drawn, moves with new output and goes on a click', async () => {
    const id = '7a1b2c3d-0000-4000-8000-000000000000';
    // A full screen of lines, so that later output scrolls, and more output a few seconds
    // later (typing would take the selection away, as in every terminal).
    await page.typeInTerminal(id, "seq 1 60; printf 'pick%02d\\n' 1 2 3; sleep 4; echo after\n");
    await page.waitForTerminalText(id, /pick03\s*$/);
    const rowBox = (text: string) =>
      page.script<number[] | null>(
        `const rows = document.querySelector('#terminal-' + arguments[0] + ' .xterm-rows');
         const row = [...rows.children].find((r) => r.textContent.trim() === arguments[1]);
         if (!row) return null;
         const r = row.getBoundingClientRect();
         return [r.left, r.top, r.bottom];`,
        [id, text],
      );
    const highlight = () =>
      page.script<number[]>(
        `return [...document.querySelectorAll('#terminal-' + arguments[0] + ' .xterm-selection > div')].map((d) => d.getBoundingClientRect().top);`,
        [id],
      );
    const [left, top, bottom] = (await rowBox('pick02'))!;
    const y = Math.floor((top + bottom) / 2);
    await app.client.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x: Math.ceil(left) + 1, y, duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', origin: 'viewport', x: Math.ceil(left) + 40, y, duration: 100 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
    await app.client.releaseActions();
    const drawn = (await waitFor(async () => ((await highlight()).length > 0 ? await highlight() : null), 10_000, 'the highlight')) as number[];
    expect(Math.abs(drawn[0] - top)).toBeLessThanOrEqual(1);
    await screenshot(`layout-${size}-selection`);
    // The later output scrolls the text up: the highlight goes up with it.
    await page.waitForTerminalText(id, /after\s*\n\s*e2e\$/);
    const [, movedTop] = (await rowBox('pick02'))!;
    expect(movedTop).toBeLessThan(top);
    await waitFor(async () => Math.abs((await highlight())[0] - movedTop) <= 1, 10_000, 'the highlight on the moved row');
    // A click without dragging takes the selection away.
    const [, , lastBottom] = (await rowBox('after'))!;
    await app.client.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x: Math.ceil(left) + 20, y: Math.floor(lastBottom) - 4, duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
    await app.client.releaseActions();
    await waitFor(async () => (await highlight()).length === 0, 10_000, 'the highlight to go');
  });

  it('keeps every tab clickable and the active tab in view', async () => {
    const tabs = [...TITLES.keys(), ...[...TITLES.keys()].reverse()];
    for (const i of tabs) {
      await page.click(`//div[@role='tablist']/div[@role='tab'][${i + 1}]`);
      const state = await waitFor(
        () =>
          page.script<{ selected: boolean; inView: boolean } | null>(
            `const strip = document.querySelector('[role=tablist]');
             const tab = strip.querySelectorAll('[role=tab]')[arguments[0]];
             const s = strip.getBoundingClientRect(), t = tab.getBoundingClientRect();
             const selected = tab.getAttribute('aria-selected') === 'true';
             return selected ? { selected, inView: t.left >= s.left - 0.5 && t.right <= s.right + 0.5 } : null;`,
            [i],
          ),
        10_000,
        `tab ${i + 1} selected`,
      );
      expect(state).toEqual({ selected: true, inView: true });
    }
    // The tabs share the strip equally: a short title is not cut down beside long ones.
    const widths = await page.script<number[]>(
      `return [...document.querySelectorAll('[role=tablist] [role=tab]')].map((t) => t.getBoundingClientRect().width);`,
    );
    expect(Math.max(...widths) - Math.min(...widths)).toBeLessThan(1);
  });

  it('draws the agents’ symbol glyphs with real glyphs, not the missing-glyph box', async () => {
    const id = '7a1b2c3d-0000-4000-8000-000000000000';
    await page.typeInTerminal(id, 'cat glyphs.txt\uE007');
    await page.waitForTerminalText(id, /^GLYPHS .* END\s*$/m);
    // Each glyph is drawn in the cell's own font on a canvas and compared with the
    // missing-glyph box of that font (a code point no font has) and with an empty cell.
    const drawn = await page.script<Record<string, string>>(
      `const [glyphs, id] = [Array.from(arguments[0]), arguments[1]];
       const rows = document.querySelector('#terminal-' + id + ' .xterm-rows');
       const row = [...rows.children].find((r) => r.textContent.startsWith('GLYPHS'));
       const span = [...row.querySelectorAll('span')].find((s) => s.textContent.includes(glyphs[0])) || row;
       const cs = getComputedStyle(span);
       const font = cs.fontStyle + ' ' + cs.fontWeight + ' 32px ' + cs.fontFamily;
       const canvas = document.createElement('canvas');
       canvas.width = 64; canvas.height = 64;
       const ctx = canvas.getContext('2d', { willReadFrequently: true });
       const draw = (ch) => {
         ctx.clearRect(0, 0, 64, 64); ctx.fillStyle = '#000'; ctx.font = font; ctx.textBaseline = 'middle';
         ctx.fillText(ch, 8, 32);
         return ctx.getImageData(0, 0, 64, 64).data.join(',');
       };
       const missing = draw('\\u{10FFFD}');
       const empty = draw(' ');
       const out = {};
       for (const g of glyphs) {
         const d = draw(g);
         out[g] = !row.textContent.includes(g) ? 'not in the row' : d === missing ? 'missing-glyph box' : d === empty ? 'nothing drawn' : 'glyph';
       }
       return out;`,
      [GLYPHS.join(''), id],
    );
    expect(drawn).toEqual(Object.fromEntries(GLYPHS.map((g) => [g, 'glyph'])));
  });

  it('opens the row menu above the next rows: Edit and Delete are clicked with the pointer', async () => {
    const row = (name: string) => `//li[.//span[normalize-space()='${name}']]`;
    const openMenu = async (name: string) => {
      await page.hover(row(name));
      await page.click(`${row(name)}//button[@title='Workspace menu']`);
    };
    await openMenu('Alpha Space');
    await screenshot(`layout-${size}-row-menu`);
    await page.click(`//div[@role='menu']//button[normalize-space()='Edit']`);
    await waitFor(() => dialogOpen(page, 'Edit Workspace'), 10_000, 'the Edit Workspace dialog');
    // The first field has the focus; Escape closes the dialog.
    expect(await page.script<string>('return document.activeElement.value')).toBe('Alpha Space');
    await page.press(ESCAPE);
    await waitFor(async () => !(await dialogOpen(page, 'Edit Workspace')), 10_000, 'the dialog to close');

    await openMenu('Beta Space');
    await page.click(`//div[@role='menu']//button[normalize-space()='Delete']`);
    await waitFor(
      async () => !(await page.script<boolean>(`return [...document.querySelectorAll('li')].some((l) => l.textContent.includes('Beta Space'))`)),
      10_000,
      'Beta Space deleted',
    );
    // The click reached the menu, not the row under it: Alpha Space stays selected.
    expect(await page.script<number>(`return document.querySelectorAll('[role=tab]').length`)).toBe(4);
  });

  it('shows the tab bar and every picker button in reach for a workspace without terminals', async () => {
    await page.click(`//li[.//span[normalize-space()='Gamma Space']]`);
    // The picker opens by itself for a workspace without terminals.
    await waitFor(() => dialogOpen(page, 'Choose AI Terminal'), 20_000, 'the agent picker');
    await page.find(`${page.card('claude')}//button`, 30_000);
    await screenshot(`layout-${size}-picker`);
    // "Plain Shell" is in view without scrolling.
    const shellInView = await page.script<boolean>(
      `const b = [...document.querySelectorAll('[data-testid=agent-card-shell] button')].find((x) => x.textContent.trim() === 'Start');
       const r = b.getBoundingClientRect();
       return r.top >= 0 && r.bottom <= innerHeight && document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b;`,
    );
    expect(shellInView).toBe(true);
    // Every card's buttons can be brought into view and are not covered there.
    const covered = await page.script<string[]>(
      `const out = [];
       for (const b of document.querySelectorAll('[role=dialog] [data-testid^=agent-card-] button')) {
         b.scrollIntoView({ block: 'center' });
         const r = b.getBoundingClientRect();
         const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         if (!hit || !b.contains(hit)) out.push(b.closest('[data-testid]').dataset.testid + ': ' + b.textContent.trim());
       }
       return out;`,
    );
    expect(covered).toEqual([]);

    // Escape closes the picker; the tab bar stays with its "New AI terminal" button.
    await page.press(ESCAPE);
    await waitFor(async () => !(await dialogOpen(page, 'Choose AI Terminal')), 10_000, 'the picker to close');
    await page.find(`//span[normalize-space()='Terminals']`);
    await page.click(`//button[@title='New AI terminal']`);
    await waitFor(() => dialogOpen(page, 'Choose AI Terminal'), 10_000, 'the agent picker again');
    await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
    await waitFor(async () => !(await dialogOpen(page, 'Choose AI Terminal')), 10_000, 'the picker to close after Start');
    await screenshot(`layout-${size}-new-shell`);
  });
});

describe('terminal text contrast', () => {
  it('draws bright and dim ANSI colours readable on the light theme (at least 4.5:1)', async () => {
    const fixture = makeFixture('contrast', 'Light Space');
    writeFileSync(join(fixture.dataHome, 'data', APP_ID, 'settings.json'), JSON.stringify({ themePreset: 'default-light' }));
    // Bold text in the bright colours and plain cyan: 1.2:1 to 2.1:1 on white as the palette has them.
    writeFileSync(
      join(fixture.project, 'colours.sh'),
      `printf '\\033[1;32mBOLDGREEN\\033[0m \\033[1;36mBOLDCYAN\\033[0m \\033[36mCYAN\\033[0m \\033[93mYELLOW\\033[0m\\n'\n`,
    );
    const app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    try {
      const page = new Page(app);
      await page.find(`//span[normalize-space()='Light Space']`);
      await page.useDomRenderer();
      await page.find(`//span[normalize-space()='Light Space']`);
      await page.openPicker();
      await page.click(`${page.card('shell')}//button[normalize-space()='Start']`);
      const id = await waitFor(
        () => page.script<string>(`return document.querySelector('[data-terminal-pane]')?.dataset.terminalPane ?? ''`),
        30_000,
        'a terminal pane',
      );
      await page.waitForTerminalText(id, 'e2e$', 30_000);
      await page.typeInTerminal(id, 'sh colours.sh\uE007');
      await page.waitForTerminalText(id, /^BOLDGREEN BOLDCYAN CYAN YELLOW\s*$/m);
      const ratios = await page.script<Record<string, number>>(
        `const rgb = (c) => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
         const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
           .reduce((a, v, i) => a + v * [0.2126, 0.7152, 0.0722][i], 0);
         const ratio = (a, b) => { const [x, y] = [lum(rgb(a)), lum(rgb(b))].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
         const root = document.querySelector('#terminal-' + arguments[0] + ' .xterm');
         const bg = getComputedStyle(root.querySelector('.xterm-viewport')).backgroundColor;
         const out = {};
         for (const span of root.querySelectorAll('.xterm-rows span')) {
           const word = span.textContent.trim();
           if (['BOLDGREEN', 'BOLDCYAN', 'CYAN', 'YELLOW'].includes(word)) out[word] = ratio(getComputedStyle(span).color, bg);
         }
         return out;`,
        [id],
      );
      expect(Object.keys(ratios).sort()).toEqual(['BOLDCYAN', 'BOLDGREEN', 'CYAN', 'YELLOW']);
      for (const [word, r] of Object.entries(ratios)) expect(r, word).toBeGreaterThanOrEqual(4.5);
    } finally {
      await app.stop();
      removeFixture(fixture);
    }
  });
});

describe('fonts', () => {
  it('loads the terminal font and the symbol fonts when /settings starts', async () => {
    const fixture = makeFixture('fonts', 'Font Space');
    const app = await startApp({ dataHome: fixture.dataHome, env: fixture.env, route: '/settings' });
    try {
      const page = new Page(app);
      const families = await waitFor(
        () =>
          page.script<string[] | null>(
            `const loaded = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
             return loaded.includes('Cascadia Code') && loaded.includes('Pure Nerd Font') ? [...new Set(loaded)].sort() : null;`,
          ),
        30_000,
        'the shipped fonts loaded on /settings',
      );
      expect(families).toEqual(expect.arrayContaining(['Cascadia Code', 'Pure Nerd Font']));
    } finally {
      await app.stop();
      removeFixture(fixture);
    }
  });
});
