import { describe, expect, it } from 'vitest';
import type { ProjectFileEntry } from '../bridge/types';
import { previewCountText, previewFiles, reviewTreeRows } from './reviewTree';

const entry = (path: string, isDir = false): ProjectFileEntry => ({ path, isDir, size: null });

const ENTRIES = [
  entry('README.md'),
  entry('docs', true),
  entry('docs/readme.txt'),
  entry('docs/guide', true),
  entry('docs/guide/intro.md'),
  entry('empty', true),
  entry('src', true),
  entry('src/app.ts'),
];

const labels = (expanded: string[], filter: string) => reviewTreeRows(ENTRIES, new Set(expanded), filter).map((r) => `${r.indent}:${r.label}`);

describe('review tree', () => {
  it('a filter of "READ" matches README.md and docs/readme.txt and shows their whole paths', () => {
    expect(labels([], 'READ')).toEqual(['16:README.md', '32:docs/readme.txt']);
  });

  it('the filter is trimmed and matched anywhere in the path', () => {
    expect(labels([], '  guide ')).toEqual(['32:docs/guide', '48:docs/guide/intro.md']);
    expect(labels([], 'nothing-like-this')).toEqual([]);
  });

  it('without a filter only entries under expanded folders show, by their last component', () => {
    expect(labels([], '')).toEqual(['16:README.md', '16:docs', '16:empty', '16:src']);
    expect(labels(['docs'], '')).toEqual(['16:README.md', '16:docs', '32:readme.txt', '32:guide', '16:empty', '16:src']);
    // An expanded folder under a collapsed one stays hidden.
    expect(labels(['docs/guide'], '')).toEqual(['16:README.md', '16:docs', '16:empty', '16:src']);
  });

  it('a folder without entries in the list has a faded chevron', () => {
    const rows = reviewTreeRows(ENTRIES, new Set(), '');
    expect(rows.filter((r) => r.entry.isDir).map((r) => [r.entry.path, r.hasChildren])).toEqual([
      ['docs', true],
      ['empty', false],
      ['src', true],
    ]);
  });

  it('counts the files that can be previewed', () => {
    expect(previewFiles(ENTRIES).map((e) => e.path)).toEqual(['README.md', 'docs/readme.txt', 'docs/guide/intro.md', 'src/app.ts']);
    expect([0, 1, 2].map(previewCountText)).toEqual(['0 preview files', '1 preview file', '2 preview files']);
  });
});
