// The text of a failure as the user sees it. Backend calls reject with the bare error text;
// anything else that was thrown shows its message.

/** The error's text; `fallback` when that is empty. */
export function errorText(error: unknown, fallback = ''): string {
  let text: string;
  if (typeof error === 'string') text = error;
  else if (error instanceof Error) text = error.message;
  else if (error === null || error === undefined) text = '';
  else text = String(error);
  return text || fallback;
}
