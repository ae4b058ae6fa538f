// Server-sent events with pauses, and the pacing of a turn's text.
import { pieces } from './scenarios.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts an event stream on `res`; `send` writes one event, `closed` tells a gone client. */
export function eventStream(res) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', connection: 'keep-alive' });
  let closed = false;
  res.on('close', () => (closed = true));
  return {
    send(event, data) {
      if (closed) return;
      res.write(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
    },
    get closed() {
      return closed;
    },
    end() {
      if (!closed) res.end();
    },
  };
}

/** Sends `text` in pieces of a few words spread over `ms`, each through `sendPiece`. */
export async function paceText(text, ms, sendPiece, stream) {
  const parts = pieces(text);
  const gap = parts.length > 1 ? ms / parts.length : ms;
  for (const p of parts) {
    if (stream.closed) return;
    await sleep(gap);
    sendPiece(p);
  }
}
