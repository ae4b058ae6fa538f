// Where the keyboard goes when a dialog closes. Back to the field that had it (a
// terminal's input is one) or into the dialog it was opened from; when a button or nothing
// had it, to the keyboard's home, the active terminal, which answers `KEYBOARD_HOME_EVENT`.
// A button keeping the focus would otherwise be pressed again by the next space or Enter
// typed for the terminal.

/**
 * Sent on `window` (cancelable) when the keyboard goes home: a listener that takes it
 * calls `preventDefault()`.
 */
export const KEYBOARD_HOME_EVENT = 'kelvra:keyboard-home';

const EDITABLE = 'input, textarea, select, [contenteditable]:not([contenteditable=false])';

/** Gives the keyboard back after a dialog closed; `before` had it when the dialog opened. */
export function returnKeyboard(before: HTMLElement | null): void {
  const connected = before !== null && before.isConnected;
  if (connected && (before.matches(EDITABLE) || before.closest('[role=dialog]'))) {
    before.focus();
    return;
  }
  const taken = !window.dispatchEvent(new Event(KEYBOARD_HOME_EVENT, { cancelable: true }));
  if (!taken && connected) before.focus();
}

/** Calls `take` whenever the keyboard goes home; `take` returns whether it took it. */
export function onKeyboardHome(take: () => boolean): () => void {
  const listener = (e: Event) => {
    if (take()) e.preventDefault();
  };
  window.addEventListener(KEYBOARD_HOME_EVENT, listener);
  return () => window.removeEventListener(KEYBOARD_HOME_EVENT, listener);
}
