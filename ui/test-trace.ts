// Both Vitest layers (page and end-to-end): notes in a trace file where each test file and
// each test starts and ends, written synchronously, so that the note is on disk even when a
// test then never gives its worker back (an endless loop in synchronous code, which no
// Vitest timeout can stop). scripts/vitest-watchdog.mjs reads the notes while Vitest runs,
// stops the worker of a test that has run far too long, and reports the test by name.
//
// One line per event, fields separated by tabs: "file|fileEnd <pid> <path>" and
// "start|end <pid> <path> <name>", where <name> is the test's name with its describe
// blocks ("group > test"). Nothing is written unless KELVRA_TEST_TRACE names the file.
import { appendFileSync } from 'node:fs';
import { afterAll, afterEach, beforeEach, expect } from 'vitest';

const trace = process.env.KELVRA_TEST_TRACE;

function note(...fields: string[]): void {
  if (!trace) return;
  // Tabs and line breaks in a name would split the record.
  const clean = fields.map((f) => f.replace(/[\t\r\n]+/g, ' '));
  appendFileSync(trace, `${[clean[0], String(process.pid), ...clean.slice(1)].join('\t')}\n`);
}

interface Named {
  name: string;
  suite?: Named;
  filepath?: string;
}

/** The test's name below its file: its describe blocks and its own name. */
function testName(task: Named): string {
  const names = [task.name];
  // The file is a suite too, the outermost one; it alone has a path.
  for (let s = task.suite; s && s.filepath === undefined; s = s.suite) names.unshift(s.name);
  return names.join(' > ');
}

const file = expect.getState().testPath ?? '';

if (trace) {
  note('file', file);
  // Registered before the test file's own hooks: the start comes before its beforeEach
  // hooks and the end after its afterEach hooks, so a hang in either counts to the test.
  beforeEach((ctx) => note('start', file, testName(ctx.task)));
  afterEach((ctx) => note('end', file, testName(ctx.task)));
  afterAll(() => note('fileEnd', file));
}
