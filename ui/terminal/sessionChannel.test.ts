import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { createFakeBackend, settle, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { plainTerminalHooks, type TerminalHooks } from './hooks';
import { DEFAULT_LIMITS, READ_PIECE } from './outputPump';
import { ECHO_QUIET_MS, GAP_WAIT_MS, HIDDEN_BURST, SessionChannel } from './sessionChannel';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;
let written: string[];
let drawn: string[];
/** The number the backend gives the next piece that holds output. */
let seqs: number;

/** A read's answer as the backend numbers it. */
const piece = (data: string) => ({ seq: data ? seqs++ : 0, data });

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
  seqs = 0;
  fb.on('pty_write', ({ data }) => {
    written.push(data);
    return null;
  });
});

describe('reading', () => {
  it('keeps one read outstanding; a read asked meanwhile runs once after it, in order', async () => {
    const answers: ((text: string) => void)[] = [];
    fb.on('pty_read', () => new Promise((resolve) => answers.push((text) => resolve(piece(text)))));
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
    // A read that brought something is followed by one more, until one brings nothing.
    expect(answers).toHaveLength(3);
    answers[2]('');
    await settle();
    expect(answers).toHaveLength(3);
    expect(drawn).toEqual(['FIRST ', 'SECOND']);
  });

  it('output is drawn in the order the backend took it, however notices and read answers arrive', async () => {
    const answers: ((answer: { seq: number; data: string }) => void)[] = [];
    fb.on('pty_read', () => new Promise((resolve) => answers.push(resolve)));
    const seen: string[] = [];
    const c = channel({
      outputFilter: (_id, chunk) => {
        seen.push(chunk);
        return chunk.toUpperCase();
      },
    });
    c.receive(0, 'a ');
    void c.read();
    await settle();
    // The read was taken (piece 1) before a notice (piece 2), whose message came first.
    c.receive(2, 'c ');
    expect(drawn).toEqual(['A ']);
    answers[0]({ seq: 1, data: 'b ' });
    await settle();
    expect(drawn).toEqual(['A ', 'B ', 'C ']);
    // The filter saw the pieces in the program's order too.
    expect(seen).toEqual(['a ', 'b ', 'c ']);
    answers[1]({ seq: 0, data: '' });
    await settle();
    c.receive(3, 'd');
    c.receive(4, '');
    c.close();
    c.receive(4, 'e');
    expect(drawn).toEqual(['A ', 'B ', 'C ', 'D']);
  });

  it('a piece that never comes is skipped after a while, and the rest follows in order', async () => {
    vi.useFakeTimers();
    try {
      const c = channel();
      c.receive(0, 'a');
      c.receive(3, 'd');
      c.receive(2, 'c');
      await vi.advanceTimersByTimeAsync(GAP_WAIT_MS - 10);
      expect(drawn).toEqual(['a']);
      await vi.advanceTimersByTimeAsync(20);
      expect(drawn).toEqual(['a', 'c', 'd']);
      c.receive(1, 'late');
      c.receive(4, 'e');
      expect(drawn).toEqual(['a', 'c', 'd', 'e']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a failed or empty read draws nothing, and nothing is read after closing', async () => {
    let reads = 0;
    fb.on('pty_read', () => {
      reads++;
      if (reads === 1) throw 'gone';
      return piece('');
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

/** A backend queue that hands `text` over in pieces of at most `piece` characters. */
function queued(text: string, size = READ_PIECE) {
  const q = { left: text, reads: 0 };
  fb.on('pty_read', () => {
    q.reads++;
    const out = q.left.slice(0, size);
    q.left = q.left.slice(out.length);
    return piece(out);
  });
  return q;
}

describe('reading piece after piece', () => {
  const flood = (n: number) => Array.from({ length: n }, (_, i) => String(i % 10).repeat(READ_PIECE)).join('');

  it.each([
    { where: 'in view', visible: true, pieces: 40, readsFirst: 41, leftFirst: 0 },
    { where: 'out of view', visible: false, pieces: 40, readsFirst: HIDDEN_BURST / READ_PIECE, leftFirst: 8 },
  ])('a terminal $where reads what waits until the queue is empty or its burst is used', async (c) => {
    const text = flood(c.pieces);
    const q = queued(text);
    const ch = new SessionChannel(7, {
      terminalId: 't',
      hooks: plainTerminalHooks,
      draw: (t, parsed) => {
        drawn.push(t);
        parsed();
      },
      drawn: () => {},
      visible: () => c.visible,
    });
    await ch.read();
    await settle();
    expect(q.reads).toBe(c.readsFirst);
    expect(q.left.length).toBe(c.leftFirst * READ_PIECE);
    // The next read asked for (the out-of-view timer's) takes the rest.
    await ch.read();
    await settle();
    expect(q.left).toBe('');
    expect(drawn.join('')).toBe(text);
  });

  it('reading waits while the widget has enough to parse, and goes on as it parses', async () => {
    const text = flood(12);
    const q = queued(text);
    const pending: (() => void)[] = [];
    let parsedChars = 0;
    const ch = new SessionChannel(7, {
      terminalId: 't',
      hooks: plainTerminalHooks,
      draw: (t, parsed) => {
        drawn.push(t);
        pending.push(() => {
          parsedChars += t.length;
          parsed();
        });
      },
      drawn: () => {},
    });
    await ch.read();
    await settle();
    // Reading stops once more than the pump's high mark waits for the widget.
    expect(q.reads).toBe(Math.floor(DEFAULT_LIMITS.high / READ_PIECE) + 1);
    let held = 0;
    for (let i = 0; i < 1000 && pending.length > 0; i++) {
      pending.shift()?.();
      await settle();
      held = Math.max(held, text.length - q.left.length - parsedChars);
    }
    expect(q.left).toBe('');
    expect(drawn.join('')).toBe(text);
    // The page never held more than the high mark and one piece that was on its way.
    expect(held).toBeLessThanOrEqual(DEFAULT_LIMITS.high + READ_PIECE);
    expect(drawn.every((w) => w.length <= DEFAULT_LIMITS.maxWrite)).toBe(true);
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
    expect(runStart).toHaveBeenCalledWith('t', null, 'a');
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
  it('a line whose keys tell it opens the run at once with the line as typed', async () => {
    const runStart = vi.fn(() => Promise.resolve());
    const c = channel({ runStart });
    c.send('create hello', false);
    c.send('\x7f\x7fo.py', false);
    c.send('\r', true);
    await settle();
    expect(runStart).toHaveBeenCalledWith('t', null, 'create helo.py');
  });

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
      // History recalled: only the screen can tell the line.
      c.send('\x1b[A', false);
      c.send('\r', true);
      await vi.advanceTimersByTimeAsync(100);
      expect(runStart).not.toHaveBeenCalled(); // no echo yet
      let echo = 'fix it';
      fb.on('pty_read', () => {
        const text = echo;
        echo = '';
        return piece(text);
      });
      await c.read();
      await vi.advanceTimersByTimeAsync(ECHO_QUIET_MS + 20);
      expect(screens).toEqual(['fix it']);
      expect(runStart).toHaveBeenCalledWith('t', expect.anything(), null);
      expect(written).toEqual(['\x1b[A', '\r']);
    } finally {
      vi.useRealTimers();
    }
  });
});
