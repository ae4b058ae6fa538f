// Identifiers and timestamps of stored records.

/** A random version-4 UUID (lower-case, with hyphens). */
export function newId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') return c.randomUUID();
  // randomUUID exists only in secure contexts; build the same format by hand elsewhere.
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** The current time as ISO 8601 UTC text with milliseconds and a trailing Z. */
export function nowIso(): string {
  return new Date().toISOString();
}

export type JsonObject = Record<string, unknown>;

export function isPlainObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Rebuilds a record with the known keys first, in the given order, followed by any other
 * keys it carries (unknown keys are kept). Keys whose value is undefined are left out.
 */
export function orderKeys<T extends object>(record: T, order: readonly string[]): T {
  const src = record as JsonObject;
  const out: JsonObject = {};
  for (const k of order) if (src[k] !== undefined) out[k] = src[k];
  for (const k of Object.keys(src)) if (!(k in out) && src[k] !== undefined && !order.includes(k)) out[k] = src[k];
  return out as T;
}
