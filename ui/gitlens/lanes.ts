// The commit graph's lane assignment: one pass over the shown commits in Git's topological
// order (children before parents). Each lane holds the hash of the commit expected next in
// it; a commit takes the lane that expects it (else the first free one), hands its lane to
// its first parent and opens lanes for its other parents. A parent that is not among the
// shown commits (history cut at the count, or filtered out by a search) is ignored, so the
// commit's lane ends there.
import type { GitLensCommit } from '../bridge/types';

type Lane = string | null;

export interface LaneRow {
  commit: GitLensCommit;
  /** The commit's lane. */
  lane: number;
  /** The lanes as they were before this commit. */
  before: readonly Lane[];
  /** The lanes after it (each holds the hash expected next there, or null). */
  after: readonly Lane[];
  /** For each parent in the graph, the lane of `after` that holds it. */
  parentLanes: readonly number[];
  /** The largest lane index the row touches. */
  width: number;
}

/** The first index of `lanes` holding `hash`, or -1. */
function laneOf(lanes: readonly Lane[], hash: string): number {
  for (let i = 0; i < lanes.length; i++) if (lanes[i] === hash) return i;
  return -1;
}

/** The first free lane, appended when every lane is taken. */
function freeLane(lanes: Lane[]): number {
  const i = lanes.indexOf(null);
  if (i >= 0) return i;
  lanes.push(null);
  return lanes.length - 1;
}

/**
 * A walk over the commits that assigns lanes as far as asked (`upTo`), so the first rows
 * can be drawn before the rest is laid out; rows already assigned are kept.
 */
export class LaneWalk {
  readonly rows: LaneRow[] = [];
  private lanes: Lane[] = [];
  private readonly known: Set<string>;

  constructor(private readonly commits: readonly GitLensCommit[]) {
    this.known = new Set(commits.map((c) => c.hash));
  }

  get done(): boolean {
    return this.rows.length === this.commits.length;
  }

  /** Assigns lanes to the commits up to index `upTo` (exclusive); returns the rows so far. */
  upTo(count: number): readonly LaneRow[] {
    const end = Math.min(count, this.commits.length);
    for (let index = this.rows.length; index < end; index++) this.rows.push(this.step(this.commits[index]));
    return this.rows;
  }

  private step(commit: GitLensCommit): LaneRow {
    const before = this.lanes.slice();
    const lanes = this.lanes;
    let lane = laneOf(lanes, commit.hash);
    if (lane < 0) lane = freeLane(lanes);
    const parents = commit.parents.filter((p) => this.known.has(p));
    if (parents.length === 0) {
      lanes[lane] = null;
    } else {
      lanes[lane] = parents[0];
      for (let k = 1; k < parents.length; k++) {
        if (laneOf(lanes, parents[k]) >= 0) continue;
        lanes[freeLane(lanes)] = parents[k];
      }
    }
    // Two lanes expecting the same commit: the later one ends here.
    const seen = new Set<string>();
    for (let i = 0; i < lanes.length; i++) {
      const hash = lanes[i];
      if (hash === null) continue;
      if (seen.has(hash)) lanes[i] = null;
      else seen.add(hash);
    }
    while (lanes.length > 0 && lanes[lanes.length - 1] === null) lanes.pop();
    const after = lanes.slice();
    const parentLanes: number[] = [];
    for (const p of parents) {
      const i = laneOf(after, p);
      if (i >= 0) parentLanes.push(i);
    }
    let width = Math.max(0, lane, before.length - 1, after.length - 1);
    for (const p of parentLanes) width = Math.max(width, p);
    return { commit, lane, before, after, parentLanes, width };
  }
}

/** Every row of the graph of `commits` at once. */
export function assignLanes(commits: readonly GitLensCommit[]): LaneRow[] {
  const walk = new LaneWalk(commits);
  walk.upTo(commits.length);
  return walk.rows;
}
