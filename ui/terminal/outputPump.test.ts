import { describe, expect, it } from 'vitest';
import { OutputPump } from './outputPump';

/** A widget stand-in whose writes finish only when the test says so. */
function harness(limits = { high: 100, low: 40, maxWrite: 30 }) {
  const writes: string[] = [];
  const finish: (() => void)[] = [];
  const resumes: boolean[] = [];
  const pump = new OutputPump(
    (text, parsed) => {
      writes.push(text);
      finish.push(parsed);
    },
    (resumed) => resumes.push(resumed),
    limits,
  );
  const parseNext = () => finish.shift()?.();
  return { pump, writes, resumes, parseNext };
}

describe('OutputPump', () => {
  it('writes a lone chunk at once and joins what arrives while the widget is busy', () => {
    const h = harness();
    h.pump.push('a');
    expect(h.writes).toEqual(['a']);
    h.pump.push('b');
    h.pump.push('c');
    expect(h.writes).toEqual(['a']);
    h.parseNext();
    expect(h.writes).toEqual(['a', 'bc']);
    h.parseNext();
    expect(h.pump.backlog).toBe(0);
  });

  it('splits what waits into writes of at most maxWrite, in order, losing nothing', () => {
    const h = harness({ high: 1000, low: 10, maxWrite: 30 });
    const chunks = Array.from({ length: 9 }, (_, i) => String(i).repeat(11));
    for (const c of chunks) h.pump.push(c);
    for (let i = 0; i < 20; i++) h.parseNext();
    expect(h.writes.every((w) => w.length <= 30)).toBe(true);
    expect(h.writes.join('')).toBe(chunks.join(''));
    expect(h.pump.backlog).toBe(0);
  });

  it('pauses above the high mark and resumes once the backlog falls below the low mark', () => {
    const h = harness({ high: 100, low: 40, maxWrite: 60 });
    h.pump.push('x'.repeat(60));
    h.pump.push('y'.repeat(60));
    expect(h.pump.paused).toBe(true);
    h.parseNext(); // 60 left: still above the low mark
    expect(h.pump.paused).toBe(true);
    expect(h.resumes).toEqual([false]);
    h.parseNext();
    expect(h.pump.paused).toBe(false);
    expect(h.resumes).toEqual([false, true]);
  });

  it('ignores empty chunks and everything after stop', () => {
    const h = harness();
    h.pump.push('');
    expect(h.writes).toEqual([]);
    h.pump.push('a');
    h.pump.push('b');
    h.pump.stop();
    h.parseNext();
    h.pump.push('c');
    expect(h.writes).toEqual(['a']);
    expect(h.resumes).toEqual([]);
  });
});
