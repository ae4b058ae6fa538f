import { afterEach, describe, expect, it, vi } from 'vitest';
import { decodeReply, invoke, invokeTask } from './ipc';

describe('decodeReply', () => {
  it.each([
    { raw: '{"a":[1,2]}', expected: { a: [1, 2] } },
    { raw: 'null', expected: null },
    { raw: '"quoted"', expected: 'quoted' },
    // A string result arrives verbatim in a one-element array: no JSON escapes to undo.
    { raw: ['\u001b[31mred\u0000\r\n'], expected: '\u001b[31mred\u0000\r\n' },
    { raw: ['{"not":"parsed"}'], expected: '{"not":"parsed"}' },
    // A record of strings only arrives as its keys and values in turn.
    { raw: ['path', 'a.txt', 'oldContent', '"x"\n', 'newContent', '{"y":1}'], expected: { path: 'a.txt', oldContent: '"x"\n', newContent: '{"y":1}' } },
    // Numbers may stand beside the strings (a numbered piece of terminal output).
    { raw: ['seq', 3, 'data', '\u001b[1m$ '], expected: { seq: 3, data: '\u001b[1m$ ' } },
    // Never a key of numbers.
    { raw: [1, 'a'], expected: [1, 'a'] },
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
    await expect(invoke('load_terminals')).resolves.toBe('A\u0000B');
    expect(postMessage.mock.calls).toEqual([
      [{ cmd: 'get_platform_info', args: {} }],
      [{ cmd: 'load_terminals', args: {} }],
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

describe('invokeTask', () => {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const emit = (event: string, payload: unknown) => {
    for (const fn of [...(listeners.get(event) ?? [])]) fn(payload);
  };
  // The backend's side of one task call: the test answers it when it wants to.
  let answer: { resolve(raw: unknown): void; reject(error: unknown): void } | null = null;
  const postMessage = vi.fn<(message: unknown) => Promise<unknown>>();
  const installBridge = () => {
    window.webkit = { messageHandlers: { kelvra: { postMessage } } };
    window.__KELVRA__ = { listeners, emit };
    postMessage.mockImplementation((message) => {
      if ((message as { cancel?: string }).cancel !== undefined) return Promise.resolve('true');
      return new Promise((resolve, reject) => (answer = { resolve, reject }));
    });
  };
  afterEach(() => {
    delete window.webkit;
    delete window.__KELVRA__;
    listeners.clear();
    postMessage.mockReset();
    answer = null;
  });
  const sentTask = () => (postMessage.mock.calls[0][0] as { task: string }).task;

  it('sends the name, arguments and a task id, and passes on only its own reports in order', async () => {
    installBridge();
    const reports: unknown[] = [];
    const call = invokeTask('agent_install', { agentType: 'claude' }, { onProgress: (r) => reports.push(r) });
    expect(postMessage.mock.calls[0][0]).toEqual({ cmd: 'agent_install', args: { agentType: 'claude' }, task: sentTask() });
    emit('task-progress', { task: sentTask(), progress: { stream: 'stdout', text: 'one' } });
    emit('task-progress', { task: `${sentTask()}0`, progress: { stream: 'stdout', text: 'not mine' } });
    emit('task-progress', { task: sentTask(), progress: { stream: 'stderr', text: 'two' } });
    answer!.resolve('{"success":true,"stdout":"one","stderr":"two"}');
    await expect(call).resolves.toEqual({ success: true, stdout: 'one', stderr: 'two' });
    // Reports after the answer reach nobody.
    emit('task-progress', { task: sentTask(), progress: { stream: 'stdout', text: 'late' } });
    expect(reports).toEqual([
      { stream: 'stdout', text: 'one' },
      { stream: 'stderr', text: 'two' },
    ]);
    expect(listeners.get('task-progress')?.size ?? 0).toBe(0);
  });

  it('gives each call its own task id', async () => {
    installBridge();
    void invokeTask('agent_install', { agentType: 'a' }).catch(() => {});
    void invokeTask('agent_install', { agentType: 'b' }).catch(() => {});
    const ids = postMessage.mock.calls.map((c) => (c[0] as { task: string }).task);
    expect(new Set(ids).size).toBe(2);
  });

  it('asks the backend to cancel on abort and still settles once, with the backend answer', async () => {
    installBridge();
    const controller = new AbortController();
    const call = invokeTask('agent_install', { agentType: 'claude' }, { signal: controller.signal });
    controller.abort();
    expect(postMessage.mock.calls[1][0]).toEqual({ cancel: sentTask() });
    answer!.reject(new Error('Cancelled'));
    await expect(call).rejects.toBe('Cancelled');
    controller.abort();
    expect(postMessage).toHaveBeenCalledTimes(2);
  });

  it('does not start a task whose signal is already aborted', async () => {
    installBridge();
    const controller = new AbortController();
    controller.abort();
    await expect(invokeTask('agent_install', { agentType: 'claude' }, { signal: controller.signal })).rejects.toBe(
      'Cancelled',
    );
    expect(postMessage).not.toHaveBeenCalled();
  });
});
