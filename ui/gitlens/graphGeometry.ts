// Where the commit graph draws its lines and dots: row heights, lane positions, the graph's
// width, and the segments between one row and the next (to the parents, lanes passing
// through, lanes moving over). Pure numbers, drawn by GraphTab as SVG.
import type { LaneRow } from './lanes';

export const LANE_COLORS = [
  '#e879f9',
  '#a3e635',
  '#67e8f9',
  '#fbbf24',
  '#f472b6',
  '#4ade80',
  '#60a5fa',
  '#c084fc',
  '#fb7185',
  '#2dd4bf',
] as const;

const LANE_STEP = 14;
const LANE_START = 12;

export function laneColor(lane: number): string {
  return LANE_COLORS[lane % LANE_COLORS.length];
}

/** The height of a graph row at a zoom. */
export function rowHeight(zoom: number): number {
  return Math.round(36 * zoom);
}

export function laneX(lane: number): number {
  return LANE_START + LANE_STEP * lane;
}

export function rowCenterY(index: number, height: number): number {
  return index * height + height / 2;
}

/** The width of the graph column for the rows shown: room for the widest row, 64 to 300 px. */
export function graphWidth(rows: readonly Pick<LaneRow, 'width'>[]): number {
  let widest = 0;
  for (const row of rows) if (row.width > widest) widest = row.width;
  return Math.min(300, Math.max(64, (widest + 1) * LANE_STEP + 24));
}

export interface Segment {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  /** The lane whose colour it is drawn in. */
  colorLane: number;
  /** A cubic curve through the middle height rather than a straight line. */
  curve: boolean;
}

/**
 * The segments drawn from row `index` down to the next row: to each parent's lane (in the
 * parent lane's colour), along every lane that passes by unchanged, and from every lane
 * that moves to where its hash went (in the moving lane's colour).
 */
export function rowSegments(row: LaneRow, index: number, height: number): Segment[] {
  const y1 = rowCenterY(index, height);
  const y2 = y1 + height;
  const out: Segment[] = [];
  const x = laneX(row.lane);
  for (const p of row.parentLanes) {
    const px = laneX(p);
    out.push({ x1: x, y1, x2: px, y2, colorLane: p, curve: px !== x });
  }
  const { before, after } = row;
  for (let e = 0; e < before.length; e++) {
    if (e === row.lane) continue;
    const hash = before[e];
    if (hash === null) continue;
    if (after[e] === hash) {
      out.push({ x1: laneX(e), y1, x2: laneX(e), y2, colorLane: e, curve: false });
      continue;
    }
    const t = after.indexOf(hash);
    if (t >= 0) out.push({ x1: laneX(e), y1, x2: laneX(t), y2, colorLane: e, curve: t !== e });
  }
  return out;
}

/** The SVG path data of a segment. */
export function segmentPath(s: Segment): string {
  if (!s.curve) return `M${s.x1} ${s.y1}L${s.x2} ${s.y2}`;
  const m = (s.y1 + s.y2) / 2;
  return `M${s.x1} ${s.y1}C${s.x1} ${m} ${s.x2} ${m} ${s.x2} ${s.y2}`;
}

/**
 * One path per lane colour for the rows `from` to `to` (exclusive) of `rows`, of which
 * `shown` are drawn: each row but the last shown one links to the next.
 */
export function pathsByColor(rows: readonly LaneRow[], from: number, to: number, shown: number, height: number): Map<string, string> {
  const paths = new Map<string, string>();
  const last = Math.min(to, shown - 1, rows.length - 1);
  for (let i = Math.max(0, from); i < last; i++) {
    for (const s of rowSegments(rows[i], i, height)) {
      const color = laneColor(s.colorLane);
      paths.set(color, (paths.get(color) ?? '') + segmentPath(s));
    }
  }
  return paths;
}
