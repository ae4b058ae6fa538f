import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useTerminalFontStore } from '../stores/terminalFontStore';
import { initialSizes, useLayoutStore } from './layoutStore';
import { loadColorClass } from './ResourceMonitor';
import { handleShortcut } from './shortcuts';
import { clampReviewWidth, REVIEW_WIDTH_KEY, reviewWidthBounds, SIDEBAR_SPLIT_KEY, SIDEBAR_WIDTH_KEY } from './sizes';
import { visibleTreeRows } from './sourceTree';

beforeEach(() => sessionStorage.clear());

describe('stored panel sizes', () => {
  it.each([
    ['1000', 400],
    ['20', 150],
    ['300', 300],
    ['garbage', 224],
    [null, 224],
  ])('sidebar width stored as %j opens at %i px', (stored, width) => {
    if (stored !== null) sessionStorage.setItem(SIDEBAR_WIDTH_KEY, stored);
    expect(initialSizes(1400).sidebarWidth).toBe(width);
  });

  it.each([
    ['10', 24],
    ['90', 72],
    ['50', 50],
    ['', 42],
  ])('split stored as %j gives %i percent', (stored, split) => {
    sessionStorage.setItem(SIDEBAR_SPLIT_KEY, stored);
    expect(initialSizes(1400).sidebarSplit).toBe(split);
  });

  it.each([
    [700, null, 720],
    [800, null, 720],
    [1600, null, 832],
    // 240 px of the terminal area beside the 224 px sidebar stay uncovered.
    [1600, '5000', 1136],
    [1600, '100', 720],
  ])('review panel in a %i px window with %j stored is %i px wide', (windowWidth, stored, width) => {
    if (stored !== null) sessionStorage.setItem(REVIEW_WIDTH_KEY, stored);
    expect(initialSizes(windowWidth).reviewWidth).toBe(width);
  });

  it.each([
    // window, what lies left of the terminals, widest panel
    [1600, 0, 1360],
    [1600, 224, 1136],
    [1600, 400, 960],
    [1000, 224, 720],
    [700, 0, 720],
  ])('in a %i px window with %i px beside the terminals the panel is at most %i px wide', (windowWidth, beside, max) => {
    expect(reviewWidthBounds(windowWidth, beside)).toEqual({ min: 720, max });
    expect(clampReviewWidth(5000, windowWidth, beside)).toBe(max);
  });

  it('the review width is clamped again when the window shrinks and when the sidebar shows or widens', () => {
    const layout = () => useLayoutStore.getState();
    useLayoutStore.setState({ sidebarShown: false, sidebarWidth: 224, reviewWidth: 1500 });
    layout().fitReviewWidth(1600);
    expect(layout().reviewWidth).toBe(1360);
    layout().fitReviewWidth(1300);
    expect(layout().reviewWidth).toBe(1060);

    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(1600);
    useLayoutStore.setState({ reviewWidth: 1360 });
    layout().toggleSidebar();
    expect(layout().reviewWidth).toBe(1136);
    layout().setSidebarWidth(400);
    expect(layout().reviewWidth).toBe(960);
    layout().setReviewWidth(5000);
    expect(layout().reviewWidth).toBe(960);
    vi.restoreAllMocks();
  });

  it('dragged sizes are clamped and written to session storage', () => {
    const layout = useLayoutStore.getState();
    layout.setSidebarWidth(999);
    layout.setSidebarSplit(10.4);
    expect(sessionStorage.getItem(SIDEBAR_WIDTH_KEY)).toBe('400');
    expect(sessionStorage.getItem(SIDEBAR_SPLIT_KEY)).toBe('24');
    expect(useLayoutStore.getState()).toMatchObject({ sidebarWidth: 400, sidebarSplit: 24 });
  });
});

describe('window shortcuts', () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { cancelable: true, ...init });

  it('Ctrl with "=" six times from 20 ends at 24; Ctrl with "-" steps down to 8', () => {
    useTerminalFontStore.setState({ fontSize: 20 });
    for (let i = 0; i < 6; i++) {
      const e = key({ key: '=', ctrlKey: true });
      expect(handleShortcut(e)).toBe(true);
      expect(e.defaultPrevented).toBe(true);
    }
    expect(useTerminalFontStore.getState().fontSize).toBe(24);
    handleShortcut(key({ key: '+', metaKey: true }));
    expect(useTerminalFontStore.getState().fontSize).toBe(24);
    for (let i = 0; i < 20; i++) handleShortcut(key({ key: '-', ctrlKey: true }));
    expect(useTerminalFontStore.getState().fontSize).toBe(8);
  });

  it.each([
    [{ key: 'r', ctrlKey: true }, true],
    [{ key: 'R', ctrlKey: true, shiftKey: true }, false],
    [{ key: 'r' }, false],
    [{ key: '=' }, false],
  ])('%j reloads: %s', (init, reloads) => {
    const reload = vi.fn();
    handleShortcut(key(init), reload);
    expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
  });

  it.each([
    ['promptLibrary', null, true],
    ['skills', null, true],
    ['settings', 'settings', false],
    [null, null, false],
  ] as const)('Escape with %s open leaves %s open (handled: %s)', (open, after, handled) => {
    useLayoutStore.setState({ openPanel: open });
    expect(handleShortcut(key({ key: 'Escape' }))).toBe(handled);
    expect(useLayoutStore.getState().openPanel).toBe(after);
  });
});

describe('resource monitor colours', () => {
  it.each([
    [0, 'text-green-500'],
    [50, 'text-green-500'],
    [50.5, 'text-yellow-500'],
    [80, 'text-yellow-500'],
    [81, 'text-red-500'],
  ])('%d is %s', (value, cls) => expect(loadColorClass(value)).toBe(cls));
});

describe('source tree rows', () => {
  const entries = [
    { path: 'src', isDir: true, size: null },
    { path: 'src/lib', isDir: true, size: null },
    { path: 'src/lib/a.ts', isDir: false, size: 1 },
    { path: 'src/Logo.PNG', isDir: false, size: 1 },
    { path: 'empty', isDir: true, size: null },
    { path: 'README.md', isDir: false, size: 1 },
  ];

  it('shows only the top level until folders are expanded', () => {
    expect(visibleTreeRows(entries, new Set()).map((r) => r.entry.path)).toEqual(['src', 'empty', 'README.md']);
    // A nested folder expanded under a collapsed one stays hidden.
    expect(visibleTreeRows(entries, new Set(['src/lib'])).map((r) => r.entry.path)).toEqual(['src', 'empty', 'README.md']);
    const rows = visibleTreeRows(entries, new Set(['src', 'src/lib']));
    expect(rows.map((r) => [r.name, r.indent])).toEqual([
      ['src', 10], ['lib', 24], ['a.ts', 38], ['Logo.PNG', 24], ['empty', 10], ['README.md', 10],
    ]);
    expect(rows.find((r) => r.name === 'Logo.PNG')?.isImage).toBe(true);
    expect(rows.find((r) => r.name === 'empty')?.hasChildren).toBe(false);
    expect(rows.find((r) => r.name === 'src')?.hasChildren).toBe(true);
  });
});

describe('open panels', () => {
  it('one panel is open at a time; closing a panel that is not open leaves the open one', () => {
    const layout = () => useLayoutStore.getState();
    layout().showPanel('activity');
    layout().openSettings('help');
    expect(layout()).toMatchObject({ openPanel: 'settings', settingsTab: 'help' });
    layout().closePanel('activity');
    expect(layout().openPanel).toBe('settings');
    layout().togglePanel('gitLens');
    expect(layout().openPanel).toBe('gitLens');
    layout().togglePanel('gitLens');
    expect(layout().openPanel).toBeNull();
  });
});
