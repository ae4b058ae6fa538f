import { afterEach, describe, expect, it } from 'vitest';
import { chooseRenderer, RENDERER_OVERRIDE_KEY } from './rendererChoice';

describe('chooseRenderer', () => {
  afterEach(() => localStorage.removeItem(RENDERER_OVERRIDE_KEY));

  it.each([
    { override: null, probe: { software: true }, expected: 'dom' },
    { override: null, probe: { software: false }, expected: 'webgl' },
    { override: null, probe: new Error('no bridge'), expected: 'webgl' },
    { override: 'webgl', probe: { software: true }, expected: 'webgl' },
    { override: 'dom', probe: { software: false }, expected: 'dom' },
    { override: 'canvas', probe: { software: true }, expected: 'dom' },
  ])('override $override, probe $probe -> $expected', async ({ override, probe, expected }) => {
    if (override) localStorage.setItem(RENDERER_OVERRIDE_KEY, override);
    const answer = () => (probe instanceof Error ? Promise.reject(probe) : Promise.resolve(probe));
    expect(await chooseRenderer(answer)).toBe(expected);
  });
});
