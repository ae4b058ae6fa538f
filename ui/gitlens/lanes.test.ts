// Lane assignment and the segments drawn from it, on small histories whose graph is known.
import { describe, expect, it } from 'vitest';
import type { GitLensCommit } from '../bridge/types';
import { rowSegments } from './graphGeometry';
import { assignLanes, LaneWalk } from './lanes';

/** A commit `hash` with `parents`. */
function c(hash: string, ...parents: string[]): GitLensCommit {
  return { hash, shortHash: hash.slice(0, 7), parents, authorName: 'A', authorEmail: 'a@x', relativeTime: 'now', subject: hash, refs: [] };
}

interface Case {
  name: string;
  commits: GitLensCommit[];
  /** Per row: lane, lanes after, parent lanes, width. */
  rows: [number, (string | null)[], number[], number][];
  /** Per row but the last: [from lane, to lane, curve] of each segment drawn to the next row. */
  segments?: [number, number, boolean][][];
}

const CASES: Case[] = [
  {
    name: 'a linear history stays in lane 0',
    commits: [c('c3', 'c2'), c('c2', 'c1'), c('c1')],
    rows: [
      [0, ['c2'], [0], 0],
      [0, ['c1'], [0], 0],
      [0, [], [], 0],
    ],
    segments: [[[0, 0, false]], [[0, 0, false]]],
  },
  {
    name: 'a merge puts its second parent in a new lane',
    commits: [c('m', 'a', 'b'), c('b', 'a'), c('a')],
    rows: [
      [0, ['a', 'b'], [0, 1], 1],
      [1, ['a'], [0], 1],
      [0, [], [], 0],
    ],
    // M draws a line to lane 0 and a curve to lane 1; B curves into lane 0 (its parent A).
    segments: [
      [
        [0, 0, false],
        [0, 1, true],
      ],
      [
        [1, 0, true],
        [0, 0, false],
      ],
    ],
  },
  {
    name: 'two tips expecting one parent: the later lane is emptied and curves into the earlier one',
    commits: [c('x', 'p'), c('y', 'p'), c('p')],
    rows: [
      [0, ['p'], [0], 0],
      [1, ['p'], [0], 1],
      [0, [], [], 0],
    ],
    segments: [[[0, 0, false]], [[1, 0, true], [0, 0, false]]],
  },
  {
    name: 'a parent outside the list (cut history) is ignored: the lane ends',
    commits: [c('c2', 'c1'), c('c1', 'c0-not-listed')],
    rows: [
      [0, ['c1'], [0], 0],
      [0, [], [], 0],
    ],
    segments: [[[0, 0, false]]],
  },
  {
    name: 'a lane freed by a root commit is taken by the next tip',
    commits: [c('a'), c('b')],
    rows: [
      [0, [], [], 0],
      [0, [], [], 0],
    ],
    segments: [[]],
  },
  {
    name: 'a merge whose second parent a lane already expects adds no lane',
    commits: [c('t', 'b'), c('m', 'a', 'b'), c('b', 'a'), c('a')],
    rows: [
      [0, ['b'], [0], 0],
      [1, ['b', 'a'], [1, 0], 1],
      [0, ['a'], [0], 1],
      [0, [], [], 0],
    ],
  },
];

describe('lane assignment', () => {
  it.each(CASES)('$name', ({ commits, rows, segments }) => {
    const laid = assignLanes(commits);
    expect(laid.map((r) => [r.lane, [...r.after], [...r.parentLanes], r.width])).toEqual(rows);
    if (segments) {
      const drawn = laid.slice(0, -1).map((row, i) =>
        rowSegments(row, i, 36).map((s) => [Math.round((s.x1 - 12) / 14), Math.round((s.x2 - 12) / 14), s.curve]),
      );
      expect(drawn).toEqual(segments);
    }
  });

  it('gives the rows of the rule as written on random histories with many branches', () => {
    for (let seed = 1; seed <= 40; seed++) {
      const commits = randomHistory(seed, 300, 1 + (seed % 25));
      // Every commit, and every second one (as a search leaves parents out).
      for (const list of [commits, commits.filter((_, i) => i % 2 === 0)]) {
        const rows = assignLanes(list).map((r) => [r.lane, [...r.before], [...r.after], [...r.parentLanes], r.width]);
        expect(rows).toEqual(referenceLanes(list));
      }
    }
  });

  it('assigns lanes step by step as the rows are shown, with the same result', () => {
    const commits = CASES[1].commits.concat(CASES[2].commits.map((k) => c(`${k.hash}2`, ...k.parents.map((p) => `${p}2`))));
    const walk = new LaneWalk(commits);
    expect(walk.upTo(2)).toHaveLength(2);
    expect(walk.done).toBe(false);
    walk.upTo(100);
    expect(walk.done).toBe(true);
    expect(walk.rows).toEqual(assignLanes(commits));
  });
});

/** The lane rule step by step as written: a search of all lanes, and every duplicate emptied. */
function referenceLanes(commits: readonly GitLensCommit[]) {
  const known = new Set(commits.map((k) => k.hash));
  const lanes: (string | null)[] = [];
  const free = () => {
    const i = lanes.indexOf(null);
    if (i >= 0) return i;
    lanes.push(null);
    return lanes.length - 1;
  };
  return commits.map((commit) => {
    const before = lanes.slice();
    let lane = lanes.indexOf(commit.hash);
    if (lane < 0) lane = free();
    const parents = commit.parents.filter((p) => known.has(p));
    if (parents.length === 0) lanes[lane] = null;
    else {
      lanes[lane] = parents[0];
      for (const p of parents.slice(1)) if (!lanes.includes(p)) lanes[free()] = p;
    }
    for (let i = 0; i < lanes.length; i++) if (lanes[i] !== null && lanes.indexOf(lanes[i]) < i) lanes[i] = null;
    while (lanes.length > 0 && lanes[lanes.length - 1] === null) lanes.pop();
    const after = lanes.slice();
    const parentLanes = parents.map((p) => after.indexOf(p)).filter((i) => i >= 0);
    const width = Math.max(lane, ...parentLanes, before.length - 1, after.length - 1, 0);
    return [lane, before, after, parentLanes, width];
  });
}

/** A history of `count` commits on `branches` branches that fork, commit and merge, newest first. */
function randomHistory(seed: number, count: number, branches: number): GitLensCommit[] {
  let state = seed;
  const random = () => ((state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const made: GitLensCommit[] = [];
  const make = (...parents: string[]) => {
    const commit = c(`h${made.length}`, ...parents);
    made.push(commit);
    return commit.hash;
  };
  let main = make();
  const tips = Array.from({ length: branches }, () => main);
  while (made.length < count) {
    const b = Math.floor(random() * branches);
    const roll = random();
    if (roll < 0.15) {
      main = make(main, tips[b]);
      tips[b] = main;
    } else if (roll < 0.2) {
      tips[b] = make(tips[b], tips[(b + 1) % branches]);
    } else if (roll < 0.25) {
      tips[b] = make();
    } else if (roll < 0.45) main = make(main);
    else tips[b] = make(tips[b]);
  }
  return made.reverse();
}
