// Texts of the activity feed rows.
import type { ActivityItem } from '../stores/activityStore';

export function formatDuration(ms: number): string {
  const s = Math.max(0, Math.round(ms / 1000));
  if (s < 60) return `${s}s`;
  return `${Math.floor(s / 60)}m ${s % 60}s`;
}

export function formatAge(createdAt: string, now: number): string {
  const s = Math.floor((now - Date.parse(createdAt)) / 1000);
  if (!(s >= 5)) return 'just now';
  if (s < 60) return `${s}s ago`;
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  return `${Math.floor(s / 86400)}d ago`;
}

export function fileName(relativePath: string | undefined): string {
  if (!relativePath) return 'file';
  const parts = relativePath.split('/').filter(Boolean);
  return parts[parts.length - 1] ?? 'file';
}

/** The row's first line, as plain text. */
export function firstLine(item: ActivityItem): string {
  const label = item.agentLabel || 'Agent';
  if (item.kind === 'terminal-completed') return `${item.workspaceName} - ${label} finished`;
  if (item.kind === 'needs-approval') return `${item.workspaceName} - ${label} needs your approval`;
  const verb = item.kind === 'file-generated' ? 'generated' : 'modified';
  return `${label} ${verb} ${fileName(item.relativePath)}`;
}

export function secondLine(item: ActivityItem, now: number): string {
  let text = item.workspaceName;
  if (typeof item.durationMs === 'number') text += ` · completed in ${formatDuration(item.durationMs)}`;
  return `${text} · ${formatAge(item.createdAt, now)}`;
}
