import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { createFakeBackend, settle, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { plainTerminalHooks, type TerminalHooks } from './hooks';
import { ECHO_QUIET_MS, SessionChannel } from './sessionChannel';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;
let written: string[];
let drawn: string[];

function channel(hooks: Partial<TerminalHooks> = {}): SessionChannel {
  return new SessionChannel(7, {
    terminalId: 't',
    hooks: { ...plainTerminalHooks, ...hooks },
    draw: (text, parsed) => {
      drawn.push(text);
      parsed();
    },
    drawn: () => {},
  });
}

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  written = [];
  drawn = [];
  fb.on('pty_write', ({ data }) => {
    written.push(data);
    return null;
  });
});

describe('reading', () => {
  it('keeps one read outstanding; a read asked meanwhile runs once after it, in order', async () => {
    const answers: ((text: string) => void)[] = [];
    fb.on('pty_read', () => new Promise<string>((resolve) => answers.push(resolve)));
    const c = channel({ outputFilter: (_id, chunk) => chunk.toUpperCase() });
    void c.read();
    void c.read();
    void c.read();
    await settle();
    expect(answers).toHaveLength(1);
    answers[0]('first ');
    await settle();
    expect(answers).toHaveLength(2);
    answers[1]('second');
    await settle();
    expect(answers).toHaveLength(2);
    expect(drawn).toEqual(['FIRST ', 'SECOND']);
  });

  it('a failed or empty read draws nothing, and nothing is read after closing', async () => {
    let reads = 0;
    fb.on('pty_read', () => {
      reads++;
      if (reads === 1) throw 'gone';
      return '';
    });
    const c = channel();
    await c.read();
    await c.read();
    c.close();
    await c.read();
    expect(reads).toBe(2);
    expect(drawn).toEqual([]);
    expect(fb.calls.filter((x) => x.cmd === 'pty_close')).toEqual([{ cmd: 'pty_close', args: { id: 7 } }]);
  });
});

describe('ordered writes', () => {
  it('strings typed while a line ending waits for its agent run follow it', async () => {
    let openRun: () => void = () => {};
    const runStart = vi.fn(() => new Promise<void>((resolve) => (openRun = resolve)));
    const c = channel({ runStart });
    c.send('a', false);
    c.send('\r', true);
    c.send('b', false);
    const typed = c.typeLine('resume');
    await settle();
    expect(written).toEqual(['a']);
    expect(runStart).toHaveBeenCalledWith('t', null);
    openRun();
    await typed;
    await settle();
    expect(written).toEqual(['a', '\r', 'b', 'resume\n']);
    // Nothing waits any more: the next string goes at once.
    c.send('c', false);
    await settle();
    expect(written.at(-1)).toBe('c');
  });

  it('the line is sent even when the run cannot be opened', async () => {
    const c = channel({ runStart: () => Promise.reject(new Error('snapshot failed')) });
    c.send('\r', true);
    c.send('x', false);
    await settle();
    expect(written).toEqual(['\r', 'x']);
  });

  it('a typed line settles with its write; strings that wait are dropped once closed', async () => {
    fb.failing.set('pty_write', 'No such session');
    await expect(channel().typeLine('ls')).rejects.toBe('No such session');
    fb.failing.delete('pty_write');

    let openRun: () => void = () => {};
    const c = channel({ runStart: () => new Promise<void>((resolve) => (openRun = resolve)) });
    c.send('\r', true);
    c.close();
    openRun();
    await settle();
    expect(written).toEqual([]);
  });
});

describe('the echo before a line ending', () => {
  it('a run start waits until the echo of the keys typed before it is drawn and quiet', async () => {
    vi.useFakeTimers();
    try {
      const screens: string[] = [];
      let shown = '';
      const runStart = vi.fn(async (_id: string, screen: unknown) => {
        screens.push(String((screen as { text: string }).text));
      });
      const c = new SessionChannel(7, {
        terminalId: 't',
        hooks: { ...plainTerminalHooks, runStart },
        draw: (text, parsed) => {
          shown += text;
          parsed();
        },
        drawn: () => {},
        screen: () => ({ text: shown }) as never,
      });
      c.send('fix it', false);
      c.send('\r', true);
      await vi.advanceTimersByTimeAsync(100);
      expect(runStart).not.toHaveBeenCalled(); // no echo yet
      fb.on('pty_read', () => 'fix it');
      await c.read();
      await vi.advanceTimersByTimeAsync(ECHO_QUIET_MS + 20);
      expect(screens).toEqual(['fix it']);
      expect(written).toEqual(['fix it', '\r']);
    } finally {
      vi.useRealTimers();
    }
  });
});
