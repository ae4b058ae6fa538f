import { describe, expect, it } from 'vitest';
import { errorText } from './errorText';

describe('error texts', () => {
  it.each([
    ['No such file or directory (os error 2)', undefined, 'No such file or directory (os error 2)'],
    [new Error('bad state'), undefined, 'bad state'],
    [42, undefined, '42'],
    ['', 'Failed to load source tree', 'Failed to load source tree'],
    [new Error(''), 'Fallback', 'Fallback'],
    [undefined, 'Fallback', 'Fallback'],
    [null, undefined, ''],
  ])('%j gives %j', (error, fallback, text) => {
    expect(errorText(error, fallback)).toBe(text);
  });
});
