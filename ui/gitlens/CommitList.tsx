// The History and Graph tabs: the shown commits as rows, and on the Graph tab the lanes
// drawn beside them as SVG. Rows appear progressively (the first 32, then 24 more each
// animation frame), lanes are assigned only as far as rows are shown, and only the rows in
// view (with a margin) are in the document, so a long history costs no more to scroll
// than a short one.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { GitLensCommit } from '../bridge/types';
import { BADGE_CLASSES, badgeStyle, isMergeLike } from './commits';
import { graphWidth, laneColor, laneX, pathsByColor, rowCenterY, rowHeight } from './graphGeometry';
import { LaneWalk } from './lanes';

export const FIRST_ROWS = 32;
export const ROWS_PER_FRAME = 24;
export const HISTORY_ROW_HEIGHT = 42;
/** Rows drawn above and below the view. */
const MARGIN_ROWS = 12;

/** How many rows are shown after `frame` animation frames of a list of `total`. */
export function shownAfterFrames(total: number, frame: number): number {
  return Math.min(total, FIRST_ROWS + ROWS_PER_FRAME * frame);
}

/** The rows shown of the list, growing by one step every animation frame until all are. */
function useProgressiveCount(total: number, list: unknown): number {
  const [state, setState] = useState({ list, shown: shownAfterFrames(total, 0) });
  let shown = state.shown;
  if (state.list !== list) {
    shown = shownAfterFrames(total, 0);
    setState({ list, shown });
  }
  useEffect(() => {
    if (shown >= total) return;
    const frame = requestAnimationFrame(() => setState((s) => (s.list === list ? { list, shown: Math.min(total, s.shown + ROWS_PER_FRAME) } : s)));
    return () => cancelAnimationFrame(frame);
  }, [list, shown, total]);
  return Math.min(shown, total);
}

interface RowProps {
  commit: GitLensCommit;
  top: number;
  height: number;
  left: number;
  onCherryPick(commit: GitLensCommit): void;
}

const CommitRow = memo(function CommitRow({ commit, top, height, left, onCherryPick }: RowProps) {
  const merge = isMergeLike(commit);
  return (
    <div
      className="group absolute right-0 flex items-center gap-2 border-b border-border/40 pr-3 font-mono text-xs hover:bg-accent/40"
      style={{ top, height, left }}
      data-commit={commit.hash}
    >
      {commit.refs.slice(0, 3).map((ref) => (
        <span key={ref} className={`max-w-40 shrink-0 truncate rounded border px-1.5 py-px text-[10px] ${BADGE_CLASSES[badgeStyle(ref)]}`} title={ref}>
          {ref}
        </span>
      ))}
      <span className={`min-w-0 flex-1 truncate ${merge ? 'text-muted-foreground' : ''}`} title={commit.subject}>
        {commit.subject}
      </span>
      <span className="hidden max-w-32 shrink-0 truncate text-muted-foreground sm:inline">{commit.authorName}</span>
      <span className="hidden shrink-0 text-muted-foreground md:inline">{commit.relativeTime}</span>
      <span className="shrink-0 text-sky-600 dark:text-sky-300">{commit.shortHash}</span>
      <button
        type="button"
        title={`Cherry-pick ${commit.shortHash}`}
        aria-label={`Cherry-pick ${commit.shortHash}`}
        className="shrink-0 rounded border border-border px-1.5 py-0.5 text-[10px] text-muted-foreground hover:bg-accent hover:text-accent-foreground"
        onClick={() => onCherryPick(commit)}
      >
        Cherry-pick
      </button>
    </div>
  );
});

export interface CommitListProps {
  commits: readonly GitLensCommit[];
  /** Draw the graph (Graph tab) or not (History tab). */
  graph: boolean;
  zoom: number;
  onCherryPick(commit: GitLensCommit): void;
}

export function CommitList({ commits, graph, zoom, onCherryPick }: CommitListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: typeof window === 'undefined' ? 600 : window.innerHeight });
  const walk = useMemo(() => new LaneWalk(commits), [commits]);
  const shown = useProgressiveCount(commits.length, commits);
  const height = graph ? rowHeight(zoom) : HISTORY_ROW_HEIGHT;
  const rows = graph ? walk.upTo(shown) : [];
  const width = graph ? graphWidth(rows.slice(0, shown)) : 20;

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
    };
    measure();
    const onScroll = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    resize?.observe(el);
    return () => {
      el.removeEventListener('scroll', onScroll);
      resize?.disconnect();
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, []);

  const from = Math.max(0, Math.floor(view.top / height) - MARGIN_ROWS);
  const to = Math.min(shown, Math.ceil((view.top + view.height) / height) + MARGIN_ROWS);
  const paths = graph ? pathsByColor(rows, from, to, shown, height) : null;

  const drawn = [];
  for (let i = from; i < to; i++) {
    drawn.push(<CommitRow key={commits[i].hash} commit={commits[i]} top={i * height} height={height} left={width} onCherryPick={onCherryPick} />);
  }

  return (
    <div ref={scroller} className="relative h-full overflow-auto" data-testid={graph ? 'commit-graph' : 'commit-history'} data-shown-rows={shown}>
      <div className="relative" style={{ height: shown * height }}>
        {graph && paths && to > from && (
          <svg
            className="pointer-events-none absolute left-0"
            style={{ top: from * height }}
            width={width}
            height={(to - from) * height}
            viewBox={`0 ${from * height} ${width} ${(to - from) * height}`}
            aria-hidden="true"
          >
            {[...paths].map(([color, d]) => (
              <path key={color} d={d} stroke={color} strokeWidth={2} strokeLinecap="round" fill="none" opacity={0.9} />
            ))}
            {rows.slice(from, to).map((row, k) => (
              <circle
                key={row.commit.hash}
                data-dot={row.commit.hash}
                cx={laneX(row.lane)}
                cy={rowCenterY(from + k, height)}
                r={4}
                fill={laneColor(row.lane)}
                stroke="hsl(var(--background))"
                strokeWidth={1.5}
              />
            ))}
          </svg>
        )}
        {drawn}
      </div>
    </div>
  );
}
