// xterm.js's DOM renderer learns the width of each glyph it draws by measuring it in the
// page, and a measure lays the page out again whenever anything changed since the last
// layout. Each terminal keeps its own widths, and a font-size step makes every terminal
// measure its glyphs afresh, between the style changes of the others: with four terminals a
// step costs several layouts of the whole page per terminal. The widths depend only on the
// font, so one table for the page serves every terminal: a glyph is measured once per font,
// size, weight and style.

/** The part of xterm.js's DOM renderer's width cache this relies on (its own members). */
interface WidthCacheLike {
  _measure(c: string, variant: number): number;
  _font: string;
  _fontSize: number;
  _weight: unknown;
  _weightBold: unknown;
}

interface RendererLike {
  _widthCache?: WidthCacheLike;
}

interface RenderServiceLike {
  setRenderer(renderer: RendererLike): void;
  _renderer?: { value?: RendererLike };
}

/** Glyph widths by font, size, weights, style and glyph, for the whole page. */
export type GlyphWidths = Map<string, number>;

const pageWidths: GlyphWidths = new Map();

function share(cache: WidthCacheLike | undefined, widths: GlyphWidths): void {
  if (!cache || typeof cache._measure !== 'function') return;
  const measure = cache._measure.bind(cache);
  cache._measure = (c, variant) => {
    const key = [cache._font, cache._fontSize, cache._weight, cache._weightBold, variant, c].join('\u0000');
    const known = widths.get(key);
    if (known !== undefined) return known;
    const width = measure(c, variant);
    // As the cache itself does: a width of 0 (nothing laid out yet) is not kept.
    if (width > 0) widths.set(key, width);
    return width;
  };
}

/**
 * Makes an opened widget's DOM renderers, the one it has and each one it gets later, take
 * glyph widths from `widths` (the page's table) and add to it. A renderer without a width
 * cache (WebGL) is left alone. Returns false, changing nothing, when the widget has no render
 * service of the expected shape (not opened yet, or another xterm.js version).
 */
export function shareGlyphWidths(term: object, widths: GlyphWidths = pageWidths): boolean {
  const service = (term as { _core?: { _renderService?: RenderServiceLike } })._core?._renderService;
  if (!service || typeof service.setRenderer !== 'function' || !service._renderer) return false;
  share(service._renderer.value?._widthCache, widths);
  const setRenderer = service.setRenderer.bind(service);
  service.setRenderer = (renderer) => {
    share(renderer?._widthCache, widths);
    setRenderer(renderer);
  };
  return true;
}
