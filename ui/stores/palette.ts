// The workspace colour palette and the counter that hands out its colours.

export const WORKSPACE_PALETTE = [
  '#3b82f6', '#ef4444', '#22c55e', '#f59e0b', '#8b5cf6',
  '#ec4899', '#06b6d4', '#f97316', '#14b8a6', '#a855f7',
] as const;

let counter = 0;

/** The next palette colour; the counter starts at the first colour and wraps after the tenth. */
export function nextPaletteColor(): string {
  const color = WORKSPACE_PALETTE[counter % WORKSPACE_PALETTE.length];
  counter = (counter + 1) % WORKSPACE_PALETTE.length;
  return color;
}

/** Restarts the counter (as a page load does). */
export function resetPaletteCounter(): void {
  counter = 0;
}
