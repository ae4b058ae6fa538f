import { describe, expect, it } from 'vitest';
import { shareGlyphWidths, type GlyphWidths } from './sharedWidths';

/** A width cache of the shape of xterm.js's DOM renderer's, counting its page measures. */
function widthCache(fontSize: number) {
  return {
    _font: 'Cascadia Mono',
    _fontSize: fontSize,
    _weight: 'normal',
    _weightBold: 'bold',
    measured: [] as string[],
    _measure(c: string, variant: number) {
      this.measured.push(variant ? `${c}/${variant}` : c);
      return c === ' ' ? 0 : this._fontSize / 2;
    },
  };
}

function term(cache: ReturnType<typeof widthCache> | undefined) {
  const service = {
    _renderer: { value: cache ? { _widthCache: cache } : {} },
    setRenderer(renderer: object) {
      this._renderer.value = renderer;
    },
  };
  return { _core: { _renderService: service } };
}

describe('shareGlyphWidths', () => {
  it('measures a glyph once per font and size for every terminal, and keeps no width of 0', () => {
    const widths: GlyphWidths = new Map();
    const [a, b] = [widthCache(12), widthCache(12)];
    expect(shareGlyphWidths(term(a), widths)).toBe(true);
    expect(shareGlyphWidths(term(b), widths)).toBe(true);
    expect([a._measure('W', 0), b._measure('W', 0), b._measure('W', 1), a._measure(' ', 0), b._measure(' ', 0)]).toEqual([6, 6, 6, 0, 0]);
    expect([a.measured, b.measured]).toEqual([['W', ' '], ['W/1', ' ']]);
    b._fontSize = 13;
    expect(b._measure('W', 0)).toBe(6.5);
    expect(b.measured).toEqual(['W/1', ' ', 'W']);
  });

  it('shares the widths of a renderer the widget gets later; leaves one without a width cache alone', () => {
    const widths: GlyphWidths = new Map();
    const t = term(undefined);
    expect(shareGlyphWidths(t, widths)).toBe(true);
    const later = widthCache(12);
    t._core._renderService.setRenderer({ _widthCache: later });
    later._measure('x', 0);
    expect(widths.size).toBe(1);
    expect(shareGlyphWidths({}, widths)).toBe(false);
  });
});
