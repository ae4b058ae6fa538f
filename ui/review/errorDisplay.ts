// What the review panel shows for a failed load: a backend call rejects with the
// backend's error text, and the panel shows its own fixed text for it; only an error
// raised in the page itself (a script error object) shows its own message.

/** The fixed text for a backend rejection; a script error's own message otherwise. */
export function displayedError(error: unknown, fixed: string): string {
  return error instanceof Error && error.message ? error.message : fixed;
}
