import { describe, expect, it } from 'vitest';
import { fittingSize, measureRoom, SCROLL_BAR_WIDTH } from './fitting';

describe('the cells that fit a host', () => {
  it.each([
    ['whole cells only', { width: 814, height: 300 }, { width: 8, height: 17 }, 14, { cols: 100, rows: 17 }],
    ['fractional cells', { width: 500, height: 200 }, { width: 6.02, height: 13 }, 14, { cols: 80, rows: 15 }],
    ['no scroll bar', { width: 800, height: 300 }, { width: 8, height: 17 }, 0, { cols: 100, rows: 17 }],
    ['at least two columns and a row in a tiny host', { width: 10, height: 5 }, { width: 8, height: 17 }, 14, { cols: 2, rows: 1 }],
  ])('%s', (_name, room, cell, scrollBar, expected) => {
    expect(fittingSize(room, cell, scrollBar)).toEqual(expected);
  });

  it('none while the cell size is not known', () => {
    expect(fittingSize({ width: 800, height: 600 }, { width: 0, height: 17 }, SCROLL_BAR_WIDTH)).toBeNull();
  });

  it("the room is the host's box less the widget's padding; none without a host", () => {
    const host = document.body.appendChild(document.createElement('div'));
    host.style.width = '640px';
    host.style.height = '300px';
    const element = host.appendChild(document.createElement('div'));
    element.style.padding = '4px 6px';
    expect(measureRoom(element)).toEqual({ width: 628, height: 292 });
    expect(measureRoom(document.createElement('div'))).toBeNull();
    expect(measureRoom(undefined)).toBeNull();
    host.remove();
  });
});
