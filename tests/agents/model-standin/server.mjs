#!/usr/bin/env node
// A loopback stand-in for the coding agents' model APIs, so that the real agents run offline
// with scripted, realistic responses (see README.md beside this file).
//
//   node server.mjs [--port N] [--log FILE] [--project DIR]
//
// Listens on 127.0.0.1 (port 0: any free port) and prints one JSON line `{"port": N}` once
// it accepts connections. Every request and every response's real end (the moment the last
// event of the response's final message was written) go to the log, one JSON object a line
// with `at` in epoch milliseconds.
import { appendFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';
import { handleMessages } from './anthropic.mjs';
import { handleResponses } from './openai.mjs';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '0' },
    log: { type: 'string' },
    project: { type: 'string', default: process.cwd() },
    // Writes every request body to this file too (for finding out what an agent sends).
    'dump-requests': { type: 'string' },
  },
});

function log(entry) {
  const line = JSON.stringify({ at: Date.now(), ...entry });
  if (values.log) appendFileSync(values.log, `${line}\n`);
  else process.stderr.write(`${line}\n`);
}

/** Which agent sent a request, by its user agent. */
function agentOf(userAgent = '') {
  if (/claude-cli/i.test(userAgent)) return 'claude';
  if (/codex/i.test(userAgent)) return 'codex';
  if (/opencode/i.test(userAgent)) return 'opencode';
  return userAgent.split(/[\s/]/)[0] || 'unknown';
}

function json(res, status, value) {
  res.writeHead(status, { 'content-type': 'application/json' });
  res.end(JSON.stringify(value));
}

const server = createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const path = url.pathname.replace(/^\/v1(?=\/)/, '');
    const agent = agentOf(req.headers['user-agent']);
    log({ event: 'http', agent, method: req.method, path: url.pathname });
    if (values['dump-requests']) {
      const text = Buffer.concat(chunks).toString('utf8');
      appendFileSync(values['dump-requests'], `${JSON.stringify({ at: Date.now(), method: req.method, url: req.url, headers: req.headers, body: text })}\n`);
    }
    let body = {};
    try {
      body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString('utf8')) : {};
    } catch {
      json(res, 400, { error: { type: 'invalid_request_error', message: 'body is not JSON' } });
      return;
    }
    const context = { log, agent, projectFolder: values.project };
    const fail = (e) => {
      log({ event: 'error', agent, path: url.pathname, message: String(e?.stack ?? e) });
      if (!res.headersSent) json(res, 500, { error: { type: 'api_error', message: String(e) } });
      else res.end();
    };
    if (req.method === 'POST' && path === '/messages') handleMessages(body, res, context).catch(fail);
    else if (req.method === 'POST' && path === '/messages/count_tokens') json(res, 200, { input_tokens: 1200 });
    else if (req.method === 'POST' && path === '/responses') handleResponses(body, res, context).catch(fail);
    else if (path === '/api/hello' || path === '/') json(res, 200, {});
    else if (req.method === 'GET' && path === '/models') json(res, 200, { object: 'list', data: [], models: [] });
    else json(res, 404, { error: { type: 'not_found_error', message: `the stand-in has no ${url.pathname}` } });
  });
});

server.listen(Number(values.port), '127.0.0.1', () => {
  const address = server.address();
  process.stdout.write(`${JSON.stringify({ port: typeof address === 'object' && address ? address.port : 0 })}\n`);
});
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => server.close(() => process.exit(0)));
