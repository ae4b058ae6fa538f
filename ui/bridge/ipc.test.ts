import { afterEach, describe, expect, it, vi } from 'vitest';
import { decodeReply, invoke } from './ipc';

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

describe('invoke', () => {
  const postMessage = vi.fn<(message: unknown) => Promise<unknown>>();
  const installBridge = () => {
    window.webkit = { messageHandlers: { kelvra: { postMessage } } };
  };
  afterEach(() => {
    delete window.webkit;
    postMessage.mockReset();
  });

  it('sends the name and arguments (an empty object when none) and decodes the reply', async () => {
    installBridge();
    postMessage.mockResolvedValueOnce('{"os":"linux"}').mockResolvedValueOnce(['A\u0000B']);
    await expect(invoke('get_platform_info')).resolves.toEqual({ os: 'linux' });
    await expect(invoke('pty_read', { id: 3 })).resolves.toBe('A\u0000B');
    expect(postMessage.mock.calls).toEqual([
      [{ cmd: 'get_platform_info', args: {} }],
      [{ cmd: 'pty_read', args: { id: 3 } }],
    ]);
  });

  // The backend's refusal reaches the page as an Error whose message is the text; callers
  // show and compare the bare text, so every rejection is turned into a string.
  it.each([
    { rejection: new Error('Unknown storage type: Settings'), text: 'Unknown storage type: Settings' },
    { rejection: 'PTY instance not found', text: 'PTY instance not found' },
    { rejection: new Error(''), text: '' },
    { rejection: 42, text: '42' },
    { rejection: null, text: 'null' },
  ])('rejects with the bare text of $rejection', async ({ rejection, text }) => {
    installBridge();
    postMessage.mockRejectedValueOnce(rejection);
    const error = await invoke('get_platform_info').then(
      () => 'resolved',
      (e: unknown) => e,
    );
    expect(typeof error).toBe('string');
    expect(error).toBe(text);
  });

  it('rejects with a text when the page runs outside the desktop shell', async () => {
    const error = await invoke('get_platform_info').then(
      () => 'resolved',
      (e: unknown) => e,
    );
    expect(error).toBe('The desktop bridge is not available');
  });
});
