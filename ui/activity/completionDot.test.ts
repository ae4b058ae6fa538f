import { describe, expect, it } from 'vitest';
import { completionDotClass } from './ActivityFeed';

describe('completion dot', () => {
  it.each([
    [0, 'text-sky-400'],
    [1, 'text-red-500'],
    [130, 'text-red-500'],
    [undefined, 'text-red-500'],
  ])('exit code %s draws %s', (code, cls) => {
    expect(completionDotClass(code)).toBe(cls);
  });
});
