// Lists every file of the built page bundle in a GResource manifest (compressed), and
// records the SHA-256 hashes of each HTML document's inline scripts in csp.json, which
// the URI scheme handler adds to that document's content security policy.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';

const [dist, out] = process.argv.slice(2);
if (!dist || !out) {
  console.error('usage: gen-gresource.mjs DIST_DIR OUT_XML');
  process.exit(2);
}

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? walk(p) : [p];
  });
}

const hashes = {};
for (const file of walk(dist)) {
  if (!file.endsWith('.html')) continue;
  const html = readFileSync(file, 'utf8');
  const list = [];
  for (const m of html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)) {
    if (m[1].length === 0) continue;
    list.push(`'sha256-${createHash('sha256').update(m[1]).digest('base64')}'`);
  }
  hashes['/' + relative(dist, file)] = list;
}
writeFileSync(join(dist, 'csp.json'), JSON.stringify(hashes));

const files = walk(dist).map((f) => relative(dist, f)).sort();
const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
const xml = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<gresources>',
  '  <gresource prefix="/app">',
  ...files.map((f) => `    <file compressed="true">${esc(f)}</file>`),
  '  </gresource>',
  '</gresources>',
  '',
].join('\n');
writeFileSync(out, xml);
