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

/** The first free lane, appended when every lane is taken. */
function freeLane(lanes: Lane[]): number {
  const i = lanes.indexOf(null);
  if (i >= 0) return i;
  lanes.push(null);
  return lanes.length - 1;
}

const NO_LANES: readonly Lane[] = Object.freeze([]);

/**
 * A walk over the commits that assigns lanes as far as asked (`upTo`), so the first rows
 * can be drawn before the rest is laid out; rows already assigned are kept.
 *
 * After every step no two lanes hold the same hash, so a map from hash to lane stands in
 * for the search of the lanes, and the only duplicate a step can make is its first parent
 * held by another lane: that one pair is settled instead of walking all lanes. A row's
 * lanes before are the previous row's lanes after (one array, shared).
 */
export class LaneWalk {
  readonly rows: LaneRow[] = [];
  private readonly lanes: Lane[] = [];
  /** The lane holding each hash. */
  private readonly where = new Map<string, number>();
  /** Hashes of the commits read so far (`scanned` of them, from the first). */
  private readonly known = new Set<string>();
  private scanned = 0;

  constructor(private readonly commits: readonly GitLensCommit[]) {}

  /**
   * Whether a commit is in the list. The list is read only as far as needed: in Git's order
   * a parent comes after its children, so the first rows rarely need more than themselves.
   */
  private isKnown(hash: string): boolean {
    if (this.known.has(hash)) return true;
    const { commits, known } = this;
    while (this.scanned < commits.length) {
      const next = commits[this.scanned++].hash;
      known.add(next);
      if (next === hash) return true;
    }
    return false;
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
    const { lanes, where } = this;
    const before = this.rows.length > 0 ? this.rows[this.rows.length - 1].after : NO_LANES;
    let lane = where.get(commit.hash) ?? -1;
    if (lane >= 0) where.delete(commit.hash);
    else lane = freeLane(lanes);
    const parents: string[] = [];
    for (const p of commit.parents) if (this.isKnown(p)) parents.push(p);
    if (parents.length === 0) {
      lanes[lane] = null;
    } else {
      const first = parents[0];
      // Another lane may expect the first parent already: both hold it until all parents are placed.
      const other = where.get(first);
      lanes[lane] = first;
      if (other === undefined) where.set(first, lane);
      for (let k = 1; k < parents.length; k++) {
        const p = parents[k];
        if (p === first || where.has(p)) continue;
        const free = freeLane(lanes);
        lanes[free] = p;
        where.set(p, free);
      }
      // Of two lanes expecting the same commit, the later one ends here.
      if (other !== undefined) {
        if (other < lane) lanes[lane] = null;
        else {
          lanes[other] = null;
          where.set(first, lane);
        }
      }
    }
    while (lanes.length > 0 && lanes[lanes.length - 1] === null) lanes.pop();
    const after = lanes.slice();
    const parentLanes: number[] = [];
    let width = Math.max(0, lane, before.length - 1, after.length - 1);
    for (const p of parents) {
      const i = where.get(p);
      if (i === undefined) continue;
      parentLanes.push(i);
      if (i > width) width = i;
    }
    return { commit, lane, before, after, parentLanes, width };
  }
}

/** Every row of the graph of `commits` at once. */
export function assignLanes(commits: readonly GitLensCommit[]): LaneRow[] {
  const walk = new LaneWalk(commits);
  walk.upTo(commits.length);
  return walk.rows;
}
