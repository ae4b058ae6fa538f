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

/**
 * A widget stand-in that parses like xterm.js: in one turn it works through every write it
 * holds, including those handed over from its parsed callbacks, each taking 1 ms of `clock`.
 */
function turnHarness(budget: number) {
  let clock = 0;
  const holding: [string, () => void][] = [];
  const later: (() => void)[] = [];
  const turns: string[][] = [];
  const pump = new OutputPump(
    (text, parsed) => holding.push([text, parsed]),
    () => {},
    { high: 1e9, low: 1, maxWrite: 10 },
    { budget: () => budget, now: () => clock, nextTurn: (fn) => later.push(fn) },
  );
  /** One widget turn, or else one of the pump's later turns. */
  const step = async () => {
    {
      if (holding.length > 0) {
        const parsed: string[] = [];
        while (holding.length > 0) {
          const [text, done] = holding.shift()!;
          clock += 1;
          parsed.push(text);
          done();
        }
        turns.push(parsed);
      } else {
        later.shift()?.();
      }
      await Promise.resolve(); // the turn ends: its microtasks run
    }
  };
  /** Runs widget turns and the pump's later turns until nothing is left. */
  const runAll = async () => {
    for (let guard = 0; guard < 100 && (holding.length > 0 || later.length > 0); guard++) await step();
  };
  return { pump, turns, step, runAll, later };
}

describe('OutputPump turns', () => {
  it.each([
    { budget: 0, perTurn: [10] },
    { budget: 4, perTurn: [5, 5] },
    { budget: 2, perTurn: [3, 3, 3, 1] },
  ])('with a budget of $budget ms a widget parses $perTurn writes per turn, all in order', async ({ budget, perTurn }) => {
    const h = turnHarness(budget);
    const text = Array.from({ length: 10 }, (_, i) => String(i).repeat(10)).join('');
    h.pump.push(text);
    await h.runAll();
    expect(h.turns.map((t) => t.length)).toEqual(perTurn);
    expect(h.turns.flat().join('')).toBe(text);
    expect(h.pump.backlog).toBe(0);
  });

  it('output pushed while the next turn is awaited waits for it and keeps its order', async () => {
    const h = turnHarness(2);
    h.pump.push('a'.repeat(40));
    await h.step(); // three writes parsed, the fourth waits for a later turn
    expect(h.later).toHaveLength(1);
    h.pump.push('b'.repeat(5));
    expect(h.turns.flat().join('')).toBe('a'.repeat(30));
    await h.runAll();
    expect(h.turns.flat().join('')).toBe('a'.repeat(40) + 'b'.repeat(5));
  });
});
