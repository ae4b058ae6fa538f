// The changes code viewer: the side-by-side line diff of an old and a new text in two
// aligned columns (old left, new right), each its own scroll area, scrolled together
// (down and sideways), with Previous/Next change buttons and "Wrap lines" in a strip above
// them and light token colouring.
//
// Only the rows in view (and a margin around them) are in the document: both columns
// draw the same row indices at the same row tops (`rowLayout`: one line per row, or, with
// wrapping, as many as the longer side of the row takes at the columns' width), so they
// stay aligned row for row, and a 20,000-line file costs no more to show or scroll than a
// short one.
import { ChevronDown, ChevronUp, WrapText } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useSettingsStore } from '../stores/settingsStore';
import { getThemePreset, type EditorTokens } from '../theme/themes';
import { currentAnchor, jumpPosition, stepAnchor } from './anchorNavigation';
import { changeAnchors, diffTable, longestLine, rowAt, type DiffTable } from './diffRows';
import { expandTabs, uniformLayout, wrappedLayout, type RowLayout } from './rowLayout';
import { measured, measuredSince } from './timing';
import { tokenizeLine, type TokenKind } from './tokenize';
import { useWrapLines } from './wrapLines';

/** 12 px text at line height 1.55. */
export const ROW_HEIGHT = 18.6;
/** Rows drawn beyond the visible ones, and the block size the drawn range moves in. */
const RANGE_BLOCK = 16;
/** How long scroll coupling rests after a jump to a change. */
const JUMP_MS = 350;
/** Characters in the span that measures the font's character width. */
const MEASURE_CHARS = 64;
/** Right padding of the code in a row (`pr-4`), in px. */
const CODE_PADDING = 16;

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

/**
 * The characters of code the columns held when last measured: a viewer made anew for the
 * next file lays its rows out for them at once instead of drawing them twice.
 */
let lastColumns: { old: number; new: number } | null = null;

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
export function drawnRange(top: number, bottom: number, layout: RowLayout): Range {
  // A span past the end (kept from a longer text, before the column has clamped its
  // scroll position) still draws the last rows.
  const height = Math.max(0, bottom - top);
  const clampedTop = Math.min(Math.max(0, top), Math.max(0, layout.total - height));
  const first = layout.rowAt(clampedTop);
  const last = layout.rowAt(clampedTop + height) + 1;
  const start = Math.max(0, (Math.floor(first / RANGE_BLOCK) - 1) * RANGE_BLOCK);
  const end = Math.min(layout.count, (Math.ceil(last / RANGE_BLOCK) + 1) * RANGE_BLOCK);
  return { start, end: Math.max(start, end) };
}

/** Characters of code a column of `columnWidth` px holds beside its gutter, or 0 before it is laid out. */
export function codeColumns(columnWidth: number, gutterChars: number, charWidth: number): number {
  if (!(charWidth > 0) || !(columnWidth > 0)) return 0;
  // The gutter's width and the code's right padding (16 px); one pixel spare for rounding.
  const code = columnWidth - (gutterChars + 2) * charWidth - CODE_PADDING - 1;
  return Math.max(1, Math.floor(code / charWidth));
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
  layout: RowLayout;
  range: Range;
  language: string;
  gutterChars: number;
  /** The code's width in characters without wrapping (both columns the same, so they scroll sideways together). */
  widthChars: number;
  wrap: boolean;
  onScroll(side: Side): void;
  columnRef: RefObject<HTMLDivElement | null>;
}

// A wrapped row breaks its text at any character, spaces included, so that it takes the
// lines `rowLayout` counted; what could still run over is cut, never drawn over the next row.
const WRAPPED: CSSProperties = { whiteSpace: 'break-spaces', lineBreak: 'anywhere', wordBreak: 'break-all', overflow: 'hidden' };

// The tints of changed rows (15% opacity) and their line numbers, per side.
const TINT: Record<Side, string> = { old: 'rgba(239, 68, 68, 0.15)', new: 'rgba(34, 197, 94, 0.15)' };
const NUMBER_TINT: Record<Side, string> = { old: 'text-red-500', new: 'text-green-500' };
const MARKED: Record<Side, readonly string[]> = { old: ['delete', 'change'], new: ['add', 'change'] };

function Column({ side, rows, layout, range, language, gutterChars, widthChars, wrap, onScroll, columnRef }: ColumnProps) {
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
    const place = { top: layout.top(i), height: layout.height(i) };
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
        className={`absolute left-0 right-0 pr-4 ${wrap ? '' : 'whitespace-pre'} ${empty}`}
        style={{ ...place, ...(wrap ? WRAPPED : undefined), ...(isMarked ? tinted : undefined) }}
      >
        {text === undefined ? ' ' : <Code text={wrap ? expandTabs(text) : text} language={language} />}
      </div>,
    );
  }
  const height = layout.total;
  return (
    <div
      ref={columnRef}
      data-side={side}
      className={`relative min-w-0 flex-1 ${wrap ? 'overflow-y-auto overflow-x-hidden' : 'overflow-auto'}`}
      // Its size never depends on the rows: what changes inside is laid out and painted
      // without looking outside.
      style={{ contain: 'strict' }}
      onScroll={() => onScroll(side)}
    >
      <div className="relative flex" style={{ height, width: wrap ? '100%' : `${gutterChars + widthChars + 6}ch`, minWidth: '100%' }}>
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
  /** A scroll position (top and left) this component set on a column, whose scroll event is its own. */
  expected: Record<Side, { top: number; left: number } | null>;
}

export function ChangesCodeViewer({ oldText, newText, language, className = '' }: ChangesCodeViewerProps) {
  const rows = useMemo(() => measured('review:diff', () => diffTable(oldText, newText)), [oldText, newText]);
  const anchors = useMemo(() => changeAnchors(rows), [rows]);
  const themeId = useSettingsStore((s) => s.themePreset);
  const colorVars = useMemo(() => tokenColors(getThemePreset(themeId).editorTokens), [themeId]);
  const wrap = useWrapLines((s) => s.wrapLines);
  const oldRef = useRef<HTMLDivElement>(null);
  const newRef = useRef<HTMLDivElement>(null);
  const measureRef = useRef<HTMLSpanElement>(null);
  const sync = useRef<ScrollSync>({ jumpUntil: 0, jumpAnchor: null, pending: 0, expected: { old: null, new: null } });

  const gutterChars = Math.max(3, String(rows.length).length);
  // Both columns as wide as the longer side, so that a sideways scroll shows the same
  // characters on both.
  const widthChars = useMemo(() => Math.max(longestLine(rows.oldLines), longestLine(rows.newLines)), [rows]);
  // Characters of code each column holds, once laid out (wrapping waits for it).
  const [columns, setColumns] = useState<{ old: number; new: number } | null>(() => lastColumns);
  const layout = useMemo(
    () => (wrap && columns ? wrappedLayout(rows, columns, ROW_HEIGHT) : uniformLayout(rows.length, ROW_HEIGHT)),
    [wrap, columns, rows],
  );
  const layoutRef = useRef(layout);
  useLayoutEffect(() => {
    layoutRef.current = layout;
  }, [layout]);

  // The span of the columns in view; the rows drawn follow from it and the layout.
  // Before the columns are measured, no column is taller than the window.
  const [span, setSpan] = useState<{ top: number; bottom: number }>(() => ({ top: 0, bottom: initialHeight() }));
  const range = useMemo(() => drawnRange(span.top, span.bottom, layout), [span, layout]);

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
      const a = drawnRange(current.top, current.bottom, layoutRef.current);
      const b = drawnRange(next.top, next.bottom, layoutRef.current);
      return a.start === b.start && a.end === b.end ? current : next;
    });
  }, []);

  const measureColumns = useCallback(() => {
    const charWidth = (measureRef.current?.getBoundingClientRect().width ?? 0) / MEASURE_CHARS;
    const old = codeColumns(oldRef.current?.clientWidth ?? 0, gutterChars, charWidth);
    const next = codeColumns(newRef.current?.clientWidth ?? 0, gutterChars, charWidth);
    setColumns((current) => {
      if (old === 0 || next === 0) return current;
      if (current && current.old === old && current.new === next) return current;
      lastColumns = { old, new: next };
      return lastColumns;
    });
  }, [gutterChars]);

  // New texts: a fresh current anchor and jump state.
  useLayoutEffect(() => {
    measuredSince('review:draw', 'review:diff');
    const s = sync.current;
    s.jumpAnchor = null;
    s.jumpUntil = 0;
  }, [rows]);

  // The columns' widths before the first paint, so wrapped rows are drawn at their height at once.
  useLayoutEffect(() => measureColumns(), [measureColumns]);

  useEffect(() => {
    const observer =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            measureColumns();
            updateRange();
          });
    for (const el of [oldRef.current, newRef.current]) if (el) observer?.observe(el);
    const s = sync.current;
    return () => {
      observer?.disconnect();
      if (s.pending) cancelAnimationFrame(s.pending);
      s.pending = 0;
    };
  }, [updateRange, measureColumns]);

  // Another layout (wrapping turned on or off, another width) moves the rows: the span is taken again.
  useEffect(() => updateRange(), [layout, updateRange]);

  const onScroll = useCallback(
    (side: Side) => {
      updateRange();
      const s = sync.current;
      const source = side === 'old' ? oldRef.current : newRef.current;
      if (!source) return;
      const expected = s.expected[side];
      s.expected[side] = null;
      if (expected !== null && Math.abs(source.scrollTop - expected.top) < 1 && Math.abs(source.scrollLeft - expected.left) < 1) return;
      if (performance.now() < s.jumpUntil || s.pending) return;
      s.pending = requestAnimationFrame(() => {
        s.pending = 0;
        const other = side === 'old' ? newRef.current : oldRef.current;
        const otherSide: Side = side === 'old' ? 'new' : 'old';
        if (!other || !source) return;
        const { scrollTop: top, scrollLeft: left } = source;
        if (Math.abs(other.scrollTop - top) < 1 && Math.abs(other.scrollLeft - left) < 1) return;
        s.expected[otherSide] = {
          top: Math.min(top, Math.max(0, other.scrollHeight - other.clientHeight)),
          left: Math.min(left, Math.max(0, other.scrollWidth - other.clientWidth)),
        };
        other.scrollTop = top;
        other.scrollLeft = left;
      });
    },
    [updateRange],
  );

  const jumpPositions = useMemo(() => anchors.map((row) => jumpPosition(layout.top(row))), [anchors, layout]);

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
  const columnProps = { rows, layout, range, language, gutterChars, widthChars, wrap, onScroll };
  return (
    <div
      className={`changes-code-viewer flex h-full min-h-0 flex-col bg-editor-background text-foreground ${className}`}
      style={{ fontSize: 12, lineHeight: 1.55, ...colorVars }}
      data-rows={rows.length}
      data-anchors={anchors.join(' ')}
      data-wrap={wrap}
    >
      {/* The change buttons have a strip of their own, so they never cover code. */}
      <div className="flex h-8 shrink-0 items-center gap-1 border-b border-border px-2" data-testid="change-navigation">
        <button
          type="button"
          title="Wrap lines"
          aria-pressed={wrap}
          className={`inline-flex h-6 items-center gap-1 rounded border px-1.5 text-[11px] ${
            wrap ? 'border-ring bg-accent text-accent-foreground' : 'border-border bg-card text-muted-foreground hover:bg-accent'
          }`}
          onClick={() => useWrapLines.getState().setWrapLines(!wrap)}
        >
          <WrapText size={12} />
          Wrap lines
        </button>
        <div className="flex-1" />
        <button type="button" title="Previous change" aria-label="Previous change" disabled={none} className={button} onClick={() => step(-1)}>
          <ChevronUp size={14} />
        </button>
        <button type="button" title="Next change" aria-label="Next change" disabled={none} className={button} onClick={() => step(1)}>
          <ChevronDown size={14} />
        </button>
      </div>
      <div className="relative flex min-h-0 flex-1">
        {/* Measures the width of one character of the viewer's font. */}
        <span ref={measureRef} aria-hidden className="pointer-events-none invisible absolute left-0 top-0 whitespace-pre">
          {'0'.repeat(MEASURE_CHARS)}
        </span>
        <Column side="old" columnRef={oldRef} {...columnProps} />
        <div className="w-px shrink-0 bg-border" />
        <Column side="new" columnRef={newRef} {...columnProps} />
      </div>
    </div>
  );
}

export default ChangesCodeViewer;
