// WCAG contrast of theme colours: the relative luminance of a colour written as "#rrggbb"
// or as the HSL components of a theme variable ("210 8% 38%"), and the contrast ratio of
// two colours (1 to 21; text needs 4.5 for level AA).

export type Rgb = readonly [number, number, number];

/** "#rrggbb" to red, green and blue in 0..255. */
export function hexToRgb(hex: string): Rgb {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!m) throw new Error(`not a #rrggbb colour: ${hex}`);
  return [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
}

/** The components of a theme variable ("220 15% 14%", an alpha part is ignored) to RGB. */
export function hslToRgb(components: string): Rgb {
  const m = /^\s*([\d.]+)\s+([\d.]+)%\s+([\d.]+)%/.exec(components);
  if (!m) throw new Error(`not HSL components: ${components}`);
  const h = Number(m[1]);
  const s = Number(m[2]) / 100;
  const l = Number(m[3]) / 100;
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return 255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1)));
  };
  return [f(0), f(8), f(4)];
}

/** Either notation to RGB. */
export function toRgb(colour: string): Rgb {
  return colour.startsWith('#') ? hexToRgb(colour) : hslToRgb(colour);
}

export function relativeLuminance([r, g, b]: Rgb): number {
  const linear = (v: number) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function contrastRatio(a: string, b: string): number {
  const la = relativeLuminance(toRgb(a));
  const lb = relativeLuminance(toRgb(b));
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}
