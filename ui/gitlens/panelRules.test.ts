// The panel's small rules: search, badge styles, zoom steps, the progressive row counts,
// the banner text of a result, the Worktrees tab's entries and the terminal that goes to
// work in a worktree.
import { describe, expect, it } from 'vitest';
import type { GitLensBranch, GitLensCommit, GitLensWorktree } from '../bridge/types';
import { shownAfterFrames } from './CommitList';
import { badgeStyle, BADGE_STYLES, filterCommits, isMergeLike } from './commits';
import { initialTarget, steppedZoom } from './gitLensStore';
import { graphWidth } from './graphGeometry';
import { chooseTerminal } from './openInTerminal';
import { COMPLETED_TEXT, resultText, settledLines } from './operationText';
import { mainWorktree, shortName, worktreeEntries, worktreeOf } from './worktreeEntries';

const commit = (hash: string, subject: string, refs: string[] = [], parents: string[] = []): GitLensCommit => ({
  hash,
  shortHash: hash.slice(0, 7),
  parents,
  authorName: 'Ada Lovelace',
  authorEmail: 'ada@example.com',
  relativeTime: '2 days ago',
  subject,
  refs,
});

const branch = (name: string, more: Partial<GitLensBranch> = {}): GitLensBranch => ({
  name,
  fullName: more.isRemote ? `refs/remotes/${name}` : `refs/heads/${name}`,
  isCurrent: false,
  isRemote: false,
  upstream: null,
  head: 'abc1234',
  ...more,
});

const worktree = (path: string, branchName: string | null, more: Partial<GitLensWorktree> = {}): GitLensWorktree => ({
  path,
  branch: branchName,
  head: 'abc1234',
  isCurrent: false,
  isBare: false,
  isDetached: false,
  ...more,
});

describe('search', () => {
  const commits = [
    commit('1111111aaaa', 'Add parser', ['HEAD -> main']),
    commit('2222222bbbb', 'Fix lexer', ['tag: v1.2.0']),
    commit('3333333cccc', 'Merge branch x', [], ['a', 'b']),
  ];
  it.each([
    ['', 3],
    ['   ', 3],
    ['PARSER', 1],
    ['v1.2.0', 1],
    ['ada', 3],
    ['2222222', 1],
    ['bbbb', 1],
    ['nothing', 0],
  ])('%j shows %i commits', (query, count) => {
    expect(filterCommits(commits, query)).toHaveLength(count);
  });

  it('a tag name finds the commit that carries it', () => {
    expect(filterCommits(commits, 'v1.2')[0].subject).toBe('Fix lexer');
  });

  it('merges are dimmed by parents or by subject', () => {
    expect(commits.map(isMergeLike)).toEqual([false, false, true]);
    expect(isMergeLike(commit('4', 'MERGE pull request'))).toBe(true);
    expect(isMergeLike(commit('5', 'Merged'))).toBe(false);
  });
});

describe('badge styles', () => {
  it.each([
    ['', 'emerald'],
    ['a', BADGE_STYLES[97 % 6]],
    ['ab', BADGE_STYLES[(31 * 97 + 98) % 6]],
  ])('%j has the style %s', (ref, style) => {
    expect(badgeStyle(ref)).toBe(style);
  });

  it('wraps the hash at 32 bits', () => {
    const long = 'refs/remotes/origin/feature/a-very-long-branch-name';
    let h = 0;
    for (const ch of long) h = Number((BigInt(31) * BigInt(h) + BigInt(ch.charCodeAt(0))) % 4294967296n);
    expect(badgeStyle(long)).toBe(BADGE_STYLES[h % 6]);
  });
});

describe('zoom and rows', () => {
  it.each([
    [1, 1, 1.1],
    [1.4, 1, 1.5],
    [1.5, 1, 1.5],
    [0.9, -1, 0.8],
    [0.8, -1, 0.8],
    [1.1, -1, 1],
  ] as const)('%d stepped by %d gives %d', (zoom, step, next) => {
    expect(steppedZoom(zoom, step)).toBe(next);
  });

  it('100 commits show 32 rows, then 56, 80 and 100', () => {
    expect([0, 1, 2, 3, 4].map((f) => shownAfterFrames(100, f))).toEqual([32, 56, 80, 100, 100]);
    expect(shownAfterFrames(5, 0)).toBe(5);
  });

  it('the graph is 64 to 300 px wide', () => {
    expect([0, 2, 30].map((width) => graphWidth([{ width }]))).toEqual([64, 66, 300]);
  });
});

describe('result text', () => {
  it.each([
    ['nothing printed', { stdout: '', stderr: '' }, COMPLETED_TEXT],
    ['standard error only', { stdout: '', stderr: 'error: rejected' }, 'error: rejected'],
    [
      'a conflict reported on standard output is shown with the failure',
      { stdout: 'Auto-merging a.txt\nCONFLICT (content): Merge conflict in a.txt', stderr: 'Automatic merge failed' },
      'Auto-merging a.txt\nCONFLICT (content): Merge conflict in a.txt\n\nAutomatic merge failed',
    ],
    [
      'progress redraws leave their last state',
      { stdout: '', stderr: 'Receiving objects:  10% (1/10)\rReceiving objects: 100% (10/10), done.\r\nFrom origin' },
      'Receiving objects: 100% (10/10), done.\nFrom origin',
    ],
  ])('%s', (_name, result, text) => {
    expect(resultText(result)).toBe(text);
  });

  it('collapses the blank lines a redraw leaves', () => {
    expect(settledLines('a\r\n\r\n\r\nb\r')).toBe('a\n\nb');
  });
});

describe('worktree entries', () => {
  const branches = [
    branch('main', { isCurrent: true }),
    branch('feature'),
    branch('origin/feature', { isRemote: true }),
    branch('origin/only-remote/x', { isRemote: true }),
  ];
  const worktrees = [worktree('/src/app', 'main', { isCurrent: true }), worktree('/src/app-only-remote-x', 'only-remote/x')];

  it('lists a remote branch only when no local branch has its short name', () => {
    expect(worktreeEntries(branches, worktrees).map((e) => [e.branch.name, e.worktree?.path ?? null])).toEqual([
      ['main', '/src/app'],
      ['feature', null],
      ['origin/only-remote/x', '/src/app-only-remote-x'],
    ]);
  });

  it('finds the current branch its current worktree when Git names it otherwise', () => {
    expect(worktreeOf(branch('HEAD-ish', { isCurrent: true }), [worktree('/w', null, { isCurrent: true })])?.path).toBe('/w');
    expect(shortName('origin/feature/x')).toBe('feature/x');
    expect(shortName('plain')).toBe('plain');
  });

  it('the main worktree is the first, unless bare or detached', () => {
    expect(mainWorktree(worktrees)?.branch).toBe('main');
    expect(mainWorktree([worktree('/bare', null, { isBare: true })])).toBeNull();
  });

  it('the cherry-pick target is a local branch that is not current', () => {
    expect(initialTarget(branches)).toBe('feature');
    expect(initialTarget([branch('main', { isCurrent: true })])).toBe('main');
    expect(initialTarget([])).toBe('');
  });
});

describe('the terminal that goes to work in a worktree', () => {
  const path = '/src/app-feature';
  it.each([
    ['no active terminal: a new one', { active: null, activeWorking: false, terminalCount: 0 }, { kind: 'new' }],
    ['an idle active terminal moves', { active: { id: 't', folder: '/src/app' }, activeWorking: false, terminalCount: 1 }, { kind: 'move', terminalId: 't' }],
    [
      'one already there is used, agent or not',
      { active: { id: 't', folder: `${path}/` }, activeWorking: true, terminalCount: 4 },
      { kind: 'move', terminalId: 't' },
    ],
    ['a working agent keeps its terminal: a new one opens', { active: { id: 't', folder: '/src/app' }, activeWorking: true, terminalCount: 3 }, { kind: 'new' }],
    ['no room for a new pane: the user is asked', { active: { id: 't', folder: '/src/app' }, activeWorking: true, terminalCount: 4 }, { kind: 'ask', terminalId: 't' }],
  ] as const)('%s', (_name, facts, choice) => {
    expect(chooseTerminal(path, facts)).toEqual(choice);
  });
});
