// The changes code viewer: the side-by-side line diff of an old and a new text in two
// aligned columns (old left, new right), each its own scroll area, scrolled together, with
// Previous/Next change buttons in a strip above them and light token colouring.
//
// Only the rows in view (and a margin around them) are in the document: both columns
// draw the same row indices at the same fixed row height, so they stay aligned row for
// row, a row's top is its index times the row height, and a 20,000-line file costs no
// more to show or scroll than a short one.
import { ChevronDown, ChevronUp } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useSettingsStore } from '../stores/settingsStore';
import { getThemePreset, type EditorTokens } from '../theme/themes';
import { currentAnchor, jumpPosition, stepAnchor } from './anchorNavigation';
import { changeAnchors, diffTable, longestLine, rowAt, type DiffTable } from './diffRows';
import { measured, measuredSince } from './timing';
import { tokenizeLine, type TokenKind } from './tokenize';

/** 12 px text at line height 1.55. */
export const ROW_HEIGHT = 18.6;
/** Rows drawn beyond the visible ones, and the block size the drawn range moves in. */
const RANGE_BLOCK = 16;
/** How long scroll coupling rests after a jump to a change. */
const JUMP_MS = 350;

type Side = 'old' | 'new';

export interface ChangesCodeViewerProps {
  oldText: string;
  newText: string;
  /** The colouring language (see `languageOf`). */
  language: string;
  className?: string;
}

/**
 * The height of the columns last measured. The viewer is made anew for every file, and its
 * columns are as high as the last one's, so its first rows are drawn for that height.
 */
let lastColumnHeight = 0;

/** The height to draw rows for before the columns have been measured: the last viewer's, or the window's. */
function initialHeight(): number {
  if (lastColumnHeight > 0) return lastColumnHeight;
  return typeof window === 'undefined' || !window.innerHeight ? 60 * ROW_HEIGHT : window.innerHeight;
}

interface Range {
  start: number;
  end: number;
}

/** The rows to draw for the visible span [top, bottom) of a column, in whole blocks. */
export function drawnRange(top: number, bottom: number, rowCount: number): Range {
  // A span past the end (kept from a longer text, before the column has clamped its
  // scroll position) still draws the last rows.
  const height = Math.max(0, bottom - top);
  const clampedTop = Math.min(Math.max(0, top), Math.max(0, rowCount * ROW_HEIGHT - height));
  const first = Math.floor(clampedTop / ROW_HEIGHT);
  const last = Math.ceil((clampedTop + height) / ROW_HEIGHT);
  const start = Math.max(0, (Math.floor(first / RANGE_BLOCK) - 1) * RANGE_BLOCK);
  const end = Math.min(rowCount, (Math.ceil(last / RANGE_BLOCK) + 1) * RANGE_BLOCK);
  return { start, end: Math.max(start, end) };
}

const TOKEN_KINDS: readonly TokenKind[] = ['keyword', 'literal', 'type', 'string', 'number', 'meta', 'attr', 'comment'];

/**
 * The theme's token colours as custom properties of the viewer, which the token classes
 * (`.ccv-<kind>` in the style sheet) use: a row's coloured pieces then carry a class
 * instead of a style attribute of their own each, so the browser resolves one style for
 * all pieces of a kind.
 */
function tokenColors(colors: EditorTokens): CSSProperties {
  const vars: Record<string, string> = {};
  for (const kind of TOKEN_KINDS) vars[`--ccv-${kind}`] = colors[kind];
  return vars as CSSProperties;
}

const Code = memo(function Code({ text, language }: { text: string; language: string }) {
  const tokens = useMemo(() => tokenizeLine(text, language), [text, language]);
  // Plain pieces are bare text: only coloured ones need an element.
  return <>{tokens.map((t, i) => (t.kind ? <span key={i} className={`ccv-${t.kind}`}>{t.text}</span> : t.text))}</>;
});

interface ColumnProps {
  side: Side;
  rows: DiffTable;
  range: Range;
  language: string;
  gutterChars: number;
  widthChars: number;
  onScroll(side: Side): void;
  columnRef: RefObject<HTMLDivElement | null>;
}

// The tints of changed rows (15% opacity) and their line numbers, per side.
const TINT: Record<Side, string> = { old: 'rgba(239, 68, 68, 0.15)', new: 'rgba(34, 197, 94, 0.15)' };
const NUMBER_TINT: Record<Side, string> = { old: 'text-red-500', new: 'text-green-500' };
const MARKED: Record<Side, readonly string[]> = { old: ['delete', 'change'], new: ['add', 'change'] };

function Column({ side, rows, range, language, gutterChars, widthChars, onScroll, columnRef }: ColumnProps) {
  // The gutter stays in place while the code scrolls sideways: one sticky strip holding
  // the numbers of the drawn rows (a sticky element per row costs a layer each). It is
  // opaque, so a tinted number lies over the editor background.
  const tinted: CSSProperties = { background: TINT[side] };
  const tintedGutter: CSSProperties = { background: `linear-gradient(${TINT[side]}, ${TINT[side]}), var(--app-editor-background)` };
  const numbers = [];
  const code = [];
  for (let i = range.start; i < range.end; i++) {
    const row = rowAt(rows, i);
    const number = side === 'old' ? row.oldNumber : row.newNumber;
    const text = side === 'old' ? row.oldText : row.newText;
    const isMarked = text !== undefined && MARKED[side].includes(row.kind);
    const empty = text === undefined ? 'bg-muted/40 opacity-50' : '';
    const place = { top: i * ROW_HEIGHT, height: ROW_HEIGHT };
    numbers.push(
      <div
        key={i}
        className={`absolute left-0 right-0 pr-3 text-right ${isMarked ? NUMBER_TINT[side] : 'text-muted-foreground'} ${empty}`}
        style={{ ...place, ...(isMarked ? tintedGutter : undefined) }}
      >
        {number ?? ''}
      </div>,
    );
    code.push(
      <div
        key={i}
        data-row={i}
        data-kind={row.kind}
        className={`absolute left-0 right-0 whitespace-pre pr-4 ${empty}`}
        style={{ ...place, ...(isMarked ? tinted : undefined) }}
      >
        {text === undefined ? ' ' : <Code text={text} language={language} />}
      </div>,
    );
  }
  const height = rows.length * ROW_HEIGHT;
  return (
    <div
      ref={columnRef}
      data-side={side}
      className="relative min-w-0 flex-1 overflow-auto"
      // Its size never depends on the rows: what changes inside is laid out and painted
      // without looking outside.
      style={{ contain: 'strict' }}
      onScroll={() => onScroll(side)}
    >
      <div className="relative flex" style={{ height, width: `${gutterChars + widthChars + 6}ch`, minWidth: '100%' }}>
        <div className="sticky left-0 z-[1] shrink-0 select-none bg-editor-background" style={{ width: `${gutterChars + 2}ch`, height }}>
          {numbers}
        </div>
        <div className="relative min-w-0 flex-1" style={{ height }}>
          {code}
        </div>
      </div>
    </div>
  );
}

interface ScrollSync {
  /** Until when (performance.now()) a jump holds the coupling off. */
  jumpUntil: number;
  /** The anchor last jumped to: current while the jump lasts, and while the view stays there. */
  jumpAnchor: number | null;
  /** The animation frame of a pending copy. */
  pending: number;
  /** A scroll position this component set on a column, whose scroll event is its own. */
  expected: Record<Side, number | null>;
}

export function ChangesCodeViewer({ oldText, newText, language, className = '' }: ChangesCodeViewerProps) {
  const rows = useMemo(() => measured('review:diff', () => diffTable(oldText, newText)), [oldText, newText]);
  const anchors = useMemo(() => changeAnchors(rows), [rows]);
  const themeId = useSettingsStore((s) => s.themePreset);
  const colorVars = useMemo(() => tokenColors(getThemePreset(themeId).editorTokens), [themeId]);
  const oldRef = useRef<HTMLDivElement>(null);
  const newRef = useRef<HTMLDivElement>(null);
  const sync = useRef<ScrollSync>({ jumpUntil: 0, jumpAnchor: null, pending: 0, expected: { old: null, new: null } });
  // The span of the columns in view; the rows drawn follow from it and the row count.
  // Before the columns are measured, no column is taller than the window.
  const [span, setSpan] = useState<{ top: number; bottom: number }>(() => ({ top: 0, bottom: initialHeight() }));
  const range = useMemo(() => drawnRange(span.top, span.bottom, rows.length), [span, rows.length]);

  const gutterChars = Math.max(3, String(rows.length).length);
  const widths = useMemo(() => ({ old: longestLine(rows.oldLines), new: longestLine(rows.newLines) }), [rows]);

  const updateRange = useCallback(() => {
    let top = Infinity;
    let bottom = 0;
    for (const el of [oldRef.current, newRef.current]) {
      if (!el) continue;
      top = Math.min(top, el.scrollTop);
      if (el.clientHeight) lastColumnHeight = el.clientHeight;
      bottom = Math.max(bottom, el.scrollTop + (el.clientHeight || initialHeight()));
    }
    const next = { top: top === Infinity ? 0 : top, bottom };
    // Only a move into another block of rows draws anew.
    setSpan((current) => {
      const a = drawnRange(current.top, current.bottom, Number.MAX_SAFE_INTEGER);
      const b = drawnRange(next.top, next.bottom, Number.MAX_SAFE_INTEGER);
      return a.start === b.start && a.end === b.end ? current : next;
    });
  }, []);

  // New texts: a fresh current anchor and jump state.
  useLayoutEffect(() => {
    measuredSince('review:draw', 'review:diff');
    const s = sync.current;
    s.jumpAnchor = null;
    s.jumpUntil = 0;
  }, [rows]);

  useEffect(() => {
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => updateRange());
    for (const el of [oldRef.current, newRef.current]) if (el) observer?.observe(el);
    const s = sync.current;
    return () => {
      observer?.disconnect();
      if (s.pending) cancelAnimationFrame(s.pending);
      s.pending = 0;
    };
  }, [updateRange]);

  const onScroll = useCallback(
    (side: Side) => {
      updateRange();
      const s = sync.current;
      const source = side === 'old' ? oldRef.current : newRef.current;
      if (!source) return;
      const expected = s.expected[side];
      s.expected[side] = null;
      if (expected !== null && Math.abs(source.scrollTop - expected) < 1) return;
      if (performance.now() < s.jumpUntil || s.pending) return;
      s.pending = requestAnimationFrame(() => {
        s.pending = 0;
        const other = side === 'old' ? newRef.current : oldRef.current;
        const otherSide: Side = side === 'old' ? 'new' : 'old';
        if (!other || !source) return;
        const top = source.scrollTop;
        if (Math.abs(other.scrollTop - top) < 1) return;
        s.expected[otherSide] = Math.min(top, Math.max(0, other.scrollHeight - other.clientHeight));
        other.scrollTop = top;
      });
    },
    [updateRange],
  );

  const jumpPositions = useMemo(() => anchors.map((row) => jumpPosition(row * ROW_HEIGHT)), [anchors]);

  const step = (direction: 1 | -1) => {
    const s = sync.current;
    let current: number | null;
    if (performance.now() < s.jumpUntil && s.jumpAnchor !== null) {
      current = s.jumpAnchor;
    } else {
      const column = newRef.current ?? oldRef.current;
      current = column ? currentAnchor(jumpPositions, column.scrollTop, column.scrollHeight - column.clientHeight, s.jumpAnchor) : null;
    }
    const target = stepAnchor(anchors.length, current, direction);
    if (target === null) return;
    s.jumpAnchor = target;
    s.jumpUntil = performance.now() + JUMP_MS;
    if (s.pending) cancelAnimationFrame(s.pending);
    s.pending = 0;
    for (const el of [oldRef.current, newRef.current]) el?.scrollTo({ top: jumpPositions[target], behavior: 'smooth' });
  };

  const none = anchors.length === 0;
  const button =
    'inline-flex h-6 w-6 items-center justify-center rounded border border-border bg-card text-card-foreground hover:bg-accent disabled:opacity-40';
  return (
    <div
      className={`changes-code-viewer flex h-full min-h-0 flex-col bg-editor-background text-foreground ${className}`}
      style={{ fontSize: 12, lineHeight: 1.55, ...colorVars }}
      data-rows={rows.length}
      data-anchors={anchors.join(' ')}
    >
      {/* The change buttons have a strip of their own, so they never cover code. */}
      <div className="flex h-8 shrink-0 items-center justify-end gap-1 border-b border-border px-2" data-testid="change-navigation">
        <button type="button" title="Previous change" aria-label="Previous change" disabled={none} className={button} onClick={() => step(-1)}>
          <ChevronUp size={14} />
        </button>
        <button type="button" title="Next change" aria-label="Next change" disabled={none} className={button} onClick={() => step(1)}>
          <ChevronDown size={14} />
        </button>
      </div>
      <div className="flex min-h-0 flex-1">
        <Column
          side="old"
          rows={rows}
          range={range}
          language={language}
          gutterChars={gutterChars}
          widthChars={widths.old}
          onScroll={onScroll}
          columnRef={oldRef}
        />
        <div className="w-px shrink-0 bg-border" />
        <Column
          side="new"
          rows={rows}
          range={range}
          language={language}
          gutterChars={gutterChars}
          widthChars={widths.new}
          onScroll={onScroll}
          columnRef={newRef}
        />
      </div>
    </div>
  );
}

export default ChangesCodeViewer;
