import { describe, expect, it } from 'vitest';
import { decodeReply } from './ipc';

describe('decodeReply', () => {
  it.each([
    { raw: '{"a":[1,2]}', expected: { a: [1, 2] } },
    { raw: 'null', expected: null },
    { raw: '"quoted"', expected: 'quoted' },
    // A string result arrives verbatim in a one-element array: no JSON escapes to undo.
    { raw: ['\u001b[31mred\u0000\r\n'], expected: '\u001b[31mred\u0000\r\n' },
    { raw: ['{"not":"parsed"}'], expected: '{"not":"parsed"}' },
  ])('$raw', ({ raw, expected }) => {
    expect(decodeReply(raw)).toEqual(expected);
  });
});
