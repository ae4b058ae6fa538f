import { describe, expect, it } from 'vitest';
import type { ActivityItem } from '../stores/activityStore';
import { firstLine, formatAge, formatDuration, secondLine } from './format';

const base: ActivityItem = {
  kind: 'terminal-completed',
  workspaceId: 'w',
  workspaceName: 'Proj',
  id: 'i',
  read: false,
  createdAt: '2026-01-01T00:00:00.000Z',
};
const t0 = Date.parse(base.createdAt);

describe('feed texts', () => {
  it.each([
    [0, '0s'],
    [-5, '0s'],
    [44_600, '45s'],
    [59_499, '59s'],
    [125_000, '2m 5s'],
  ])('duration %d ms → %s', (ms, text) => expect(formatDuration(ms)).toBe(text));

  it.each([
    [4_999, 'just now'],
    [5_000, '5s ago'],
    [3_599_000, '59m ago'],
    [3_600_000, '1h ago'],
    [86_400_000 * 3, '3d ago'],
  ])('age after %d ms → %s', (ms, text) => expect(formatAge(base.createdAt, t0 + ms)).toBe(text));

  it('first and second lines', () => {
    expect(firstLine({ ...base, agentLabel: 'Codex' })).toBe('Proj - Codex finished');
    expect(firstLine(base)).toBe('Proj - Agent finished');
    expect(firstLine({ ...base, kind: 'file-generated', agentLabel: 'Amp', relativePath: 'src/a.ts' })).toBe('Amp generated a.ts');
    expect(firstLine({ ...base, kind: 'file-modified' })).toBe('Agent modified file');
    expect(secondLine({ ...base, durationMs: 45_000 }, t0 + 120_000)).toBe('Proj · completed in 45s · 2m ago');
    expect(secondLine(base, t0)).toBe('Proj · just now');
  });
});
