import { afterEach, describe, expect, it } from 'vitest';
import { chooseRenderer, RENDERER_OVERRIDE_KEY } from './rendererChoice';

describe('chooseRenderer', () => {
  afterEach(() => localStorage.removeItem(RENDERER_OVERRIDE_KEY));

  it.each([
    { override: null, probe: { terminalRenderer: 'dom' as const }, expected: 'dom' },
    { override: null, probe: { terminalRenderer: 'webgl' as const }, expected: 'webgl' },
    { override: null, probe: new Error('no bridge'), expected: 'webgl' },
    { override: 'webgl', probe: { terminalRenderer: 'dom' as const }, expected: 'webgl' },
    { override: 'dom', probe: { terminalRenderer: 'webgl' as const }, expected: 'dom' },
    { override: 'canvas', probe: { terminalRenderer: 'dom' as const }, expected: 'dom' },
  ])('override $override, probe $probe -> $expected', async ({ override, probe, expected }) => {
    if (override) localStorage.setItem(RENDERER_OVERRIDE_KEY, override);
    const answer = () => (probe instanceof Error ? Promise.reject(probe) : Promise.resolve(probe));
    expect(await chooseRenderer(answer)).toBe(expected);
  });
});
