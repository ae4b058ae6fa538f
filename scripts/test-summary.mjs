// Adds up the results of the three test layers and prints "N passed, N failed".
// Exits non-zero when anything failed or a layer produced no result at all.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
const missing = [];

const junit = join(dir, 'ctest.xml');
if (existsSync(junit)) {
  const xml = readFileSync(junit, 'utf8');
  for (const m of xml.matchAll(/<testcase\b[^>]*\bstatus="(\w+)"/g)) {
    if (m[1] === 'run') passed++;
    else if (m[1] !== 'notrun' && m[1] !== 'disabled') failed++;
  }
} else missing.push('backend');

for (const [name, file, hangs] of [
  ['page', 'vitest.json', 'vitest-hangs.json'],
  ['end-to-end', 'e2e.json', 'e2e-hangs.json'],
]) {
  // Tests the watchdog stopped (scripts/vitest-watchdog.mjs): Vitest never saw them end, so
  // they are in no count of its own.
  const h = join(dir, hangs);
  if (existsSync(h)) {
    for (const t of JSON.parse(readFileSync(h, 'utf8')).hung) {
      console.log(`hung (${name}): ${t.file} > ${t.test} (stopped after ${t.seconds} s)`);
      failed++;
    }
  }
  const p = join(dir, file);
  if (!existsSync(p)) {
    missing.push(name);
    continue;
  }
  const r = JSON.parse(readFileSync(p, 'utf8'));
  passed += r.numPassedTests;
  failed += r.numFailedTests;
  // A file that failed to load counts as a failure even though it ran no test.
  for (const s of r.testResults ?? []) if (s.status === 'failed' && s.assertionResults.length === 0) failed++;
}
for (const m of missing) {
  console.log(`no results from the ${m} tests`);
  failed++;
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
