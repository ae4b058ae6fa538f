// What a terminal draws is what the program printed, in the real app at 800×600 and
// 1600×1000: Korean and emoji with real glyphs (the system's Noto fonts), and `->`, `<<`,
// `!=` as their own characters, not joined into one sign by a font's programming ligatures;
// box drawing joins up.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, waitFor, type AppSession } from './harness';
import { makeFixture, Page, removeFixture, windowPicture, type Fixture } from './terminalSupport';

const APP_ID = 'com.kelvraworkspace.app';
const TERMINAL = '7a1b2c3d-0000-4000-8000-00000000000a';

const KOREAN = ['한', '글', '터', '미', '널'];
const EMOJI = ['😀', '🚀', '👍', '🎉'];
const SEQUENCES = ['->', '<<', '!=', '=>', '>=', '</'];
const SAMPLE = [
  'Korean  한글 터미널',
  `Emoji   ${EMOJI.join(' ')}`,
  `Code    if (a != b && c -> d) x << 2; y => z >= 1 == w </a>`,
  'Box     ┌────┬────┐',
  '        │ ab │ cd │',
  '        ├────┼────┤',
  '        └────┴────┘',
  'Text    café Ωμέγα Привет',
].join('\n');

let app: AppSession | undefined;
let fixture: Fixture | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  if (fixture) removeFixture(fixture);
  fixture = undefined;
});

function textFixture(): Fixture {
  const f = makeFixture('text', 'Text Space');
  const now = new Date().toISOString();
  writeFileSync(
    join(f.dataHome, 'data', APP_ID, 'terminals.json'),
    JSON.stringify({
      sessions: [{ id: TERMINAL, workspaceId: f.workspaceId, title: 'Text', agentType: 'shell', createdAt: now }],
      activeSessionId: TERMINAL,
    }),
  );
  // A size at which the pictures can be read.
  writeFileSync(join(f.dataHome, 'data', APP_ID, 'settings.json'), JSON.stringify({ defaultFontSize: 14 }));
  writeFileSync(join(f.project, 'sample.txt'), `${SAMPLE}\n`);
  return f;
}

/**
 * How each of `glyphs` is drawn in the font of the row that starts with `prefix`: drawn on
 * a canvas in the row's own font and compared with that font's missing-glyph box (a code
 * point no font has) and with nothing.
 */
function glyphsDrawn(page: Page, prefix: string, glyphs: string[]): Promise<Record<string, string>> {
  return page.script<Record<string, string>>(
    `const [prefix, glyphs, id] = [arguments[0], JSON.parse(arguments[1]), arguments[2]];
     const rows = document.querySelector('#terminal-' + id + ' .xterm-rows');
     const row = [...rows.children].find((r) => r.textContent.startsWith(prefix));
     const cs = getComputedStyle(row);
     const canvas = document.createElement('canvas');
     canvas.width = 96; canvas.height = 64;
     const ctx = canvas.getContext('2d', { willReadFrequently: true });
     const draw = (ch) => {
       ctx.clearRect(0, 0, 96, 64); ctx.fillStyle = '#000'; ctx.font = '32px ' + cs.fontFamily; ctx.textBaseline = 'middle';
       ctx.fillText(ch, 8, 32);
       return ctx.getImageData(0, 0, 96, 64).data.join(',');
     };
     const missing = draw('\\u{10FFFD}');
     const empty = draw(' ');
     const out = {};
     for (const g of glyphs) {
       const d = draw(g);
       out[g] = !row.textContent.includes(g) ? 'not in the row' : d === missing ? 'missing-glyph box' : d === empty ? 'nothing drawn' : 'glyph';
     }
     return out;`,
    [prefix, JSON.stringify(glyphs), TERMINAL],
  );
}

/**
 * Whether `family` joins each of `sequences` into another sign: the sequence drawn whole
 * on a canvas is compared with its characters drawn one by one at their own advances;
 * returns the sequences that differ.
 */
function joinedBy(page: Page, family: string, sequences: string[]): Promise<string[]> {
  return page.script<string[]>(
    `const [family, sequences] = [arguments[0], JSON.parse(arguments[1])];
     const canvas = document.createElement('canvas');
     canvas.width = 256; canvas.height = 64;
     const ctx = canvas.getContext('2d', { willReadFrequently: true });
     const ink = (draw) => {
       ctx.clearRect(0, 0, 256, 64); ctx.fillStyle = '#000'; ctx.font = '32px ' + family; ctx.textBaseline = 'middle';
       draw();
       return ctx.getImageData(0, 0, 256, 64).data;
     };
     return sequences.filter((s) => {
       const whole = ink(() => ctx.fillText(s, 8, 32));
       const advance = ctx.measureText(s[0]).width;
       const apart = ink(() => [...s].forEach((ch, i) => ctx.fillText(ch, 8 + i * advance, 32)));
       let differing = 0;
       for (let i = 3; i < whole.length; i += 4) if (Math.abs(whole[i] - apart[i]) > 96) differing++;
       return differing > 20;
     });`,
    [family, JSON.stringify(sequences)],
  );
}

describe.each([
  [800, 600],
  [1600, 1000],
])('terminal text at %i×%i', (width, height) => {
  it('draws Korean and emoji with glyphs, and `->`, `<<`, `!=` as printed', async () => {
    fixture = textFixture();
    app = await startApp({ dataHome: fixture.dataHome, env: fixture.env });
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    // The rows are read from xterm.js's DOM renderer, which draws a row's text as the
    // browser shapes it: the renderer where a font's ligatures would show.
    await page.useDomRenderer();
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`);
    await app.invoke('window_set_size', { label: 'main', width, height, logical: true });
    await waitFor(
      () => page.script<boolean>('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]),
      20_000,
      `a ${width}x${height} window`,
    );
    await page.waitForTerminalText(TERMINAL, 'e2e$', 30_000);
    await page.typeInTerminal(TERMINAL, 'clear; cat sample.txt\uE007');
    await page.waitForTerminalText(TERMINAL, /Text {4}café/);

    expect(await glyphsDrawn(page, 'Korean', KOREAN)).toEqual(Object.fromEntries(KOREAN.map((g) => [g, 'glyph'])));
    expect(await glyphsDrawn(page, 'Emoji', EMOJI)).toEqual(Object.fromEntries(EMOJI.map((g) => [g, 'glyph'])));

    // The terminal's text face is Cascadia Mono, which joins none of them (the page's
    // Cascadia Code would join each: the check can tell), and the rows ask for no ligatures.
    const rowFont = await page.script<{ family: string; ligatures: string }>(
      `const row = [...document.querySelectorAll('#terminal-' + arguments[0] + ' .xterm-rows > div')].find((r) => r.textContent.startsWith('Code'));
       const cs = getComputedStyle(row);
       return { family: cs.fontFamily, ligatures: cs.fontVariantLigatures };`,
      [TERMINAL],
    );
    expect(rowFont.family.split(',')[0].replace(/"/g, '').trim()).toBe('Cascadia Mono');
    expect(rowFont.ligatures).toBe('none');
    expect(await joinedBy(page, rowFont.family, SEQUENCES)).toEqual([]);
    expect(await joinedBy(page, '"Cascadia Code"', SEQUENCES)).toEqual(SEQUENCES);

    // Box drawing: every line of the box spans the same number of cells.
    const text = await page.terminalText(TERMINAL);
    const box = text.split('\n').filter((l) => /[┌│├└]/.test(l));
    expect(box.map((l) => l.trimEnd().length)).toEqual([19, 19, 19, 19]);
    await windowPicture(app, `text-${width}x${height}`);
  });
});
