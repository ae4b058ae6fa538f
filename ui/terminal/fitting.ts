// How many columns and rows of cells fit a terminal's host: the host's content box, less the
// widget element's padding and the scroll bar's width, divided by the cell size (what
// xterm.js's fit addon computes). The host's box is read from the layout apart from the
// division, so that a font-size change, which changes only the cells, can read the boxes of
// every terminal while the page's layout is still clean and then resize them all without
// laying the page out in between.
import type { WidgetSize } from './widget';

/** The room a host gives its widget's cells, in CSS pixels (scroll bar included). */
export interface Room {
  width: number;
  height: number;
}

/** The vertical scroll bar's width where the widget keeps scrollback (xterm.js's default). */
export const SCROLL_BAR_WIDTH = 14;
const MIN_COLS = 2;
const MIN_ROWS = 1;

/** The room of `element` inside its parent (the host); null while either is not laid out. */
export function measureRoom(element: HTMLElement | undefined): Room | null {
  const parent = element?.parentElement;
  if (!element || !parent) return null;
  const host = getComputedStyle(parent);
  const own = getComputedStyle(element);
  const px = (style: CSSStyleDeclaration, name: string) => parseInt(style.getPropertyValue(name), 10);
  const width = Math.max(0, px(host, 'width')) - px(own, 'padding-left') - px(own, 'padding-right');
  const height = px(host, 'height') - px(own, 'padding-top') - px(own, 'padding-bottom');
  return Number.isNaN(width) || Number.isNaN(height) ? null : { width, height };
}

/**
 * The cells that fit `room` with cells of `cell` size (`scrollBar` wide taken off the
 * width); null when the cell size is not known yet.
 */
export function fittingSize(room: Room, cell: { width: number; height: number }, scrollBar: number): WidgetSize | null {
  if (cell.width <= 0 || cell.height <= 0) return null;
  return {
    cols: Math.max(MIN_COLS, Math.floor((room.width - scrollBar) / cell.width)),
    rows: Math.max(MIN_ROWS, Math.floor(room.height / cell.height)),
  };
}
