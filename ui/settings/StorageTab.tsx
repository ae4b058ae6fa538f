import type { PlatformInfo, StorageStats, StorageType } from '../bridge/types';
import { formatKb, storageBar } from './storageDisplay';

const ROWS: { type: Exclude<StorageType, 'all' | 'activity'>; label: string; key: keyof StorageStats }[] = [
  { type: 'workspaces', label: 'Workspaces', key: 'workspaces_size' },
  { type: 'terminals', label: 'Terminals', key: 'terminals_size' },
  { type: 'history', label: 'History', key: 'history_size' },
  { type: 'settings', label: 'Settings', key: 'settings_size' },
];

const BAR_CLASS = { red: 'bg-red-500', yellow: 'bg-yellow-500', blue: 'bg-blue-500' } as const;

interface StorageTabProps {
  stats: StorageStats | null;
  platform: PlatformInfo | null;
  clearing: StorageType | null;
  onClear(type: StorageType): void;
}

export function StorageTab({ stats, platform, clearing, onClear }: StorageTabProps) {
  const busy = clearing !== null;
  return (
    <div className="flex flex-col gap-4 text-sm">
      <p className="break-all text-xs text-muted-foreground">
        Data: <span className="text-foreground">{platform ? platform.appDataDir : 'Loading data location...'}</span>
      </p>
      <div className="flex flex-col gap-3">
        {ROWS.map((row) => {
          const size = stats?.[row.key] ?? 0;
          const bar = storageBar(size);
          return (
            <div key={row.type} className="flex flex-col gap-1" data-testid={`storage-row-${row.type}`}>
              <div className="flex items-center gap-2">
                <span className="flex-1">{row.label}</span>
                <span className="tabular-nums text-muted-foreground">{formatKb(size)}</span>
                <button
                  type="button"
                  className="rounded border border-border px-2 py-0.5 text-xs hover:bg-accent disabled:opacity-50"
                  disabled={busy}
                  onClick={() => onClear(row.type)}
                >
                  {clearing === row.type ? '...' : 'Clear'}
                </button>
              </div>
              <div className="h-1.5 overflow-hidden rounded-full bg-muted">
                <div
                  className={`h-full rounded-full ${BAR_CLASS[bar.color]}`}
                  data-testid="storage-bar"
                  style={{ width: `${bar.width}%` }}
                />
              </div>
            </div>
          );
        })}
      </div>
      <div className="flex items-center justify-between border-t border-border pt-3">
        <span>
          Total <span className="tabular-nums text-muted-foreground">{stats ? formatKb(stats.total_size) : '—'}</span>
        </span>
        <button
          type="button"
          className="rounded-md bg-destructive px-3 py-1.5 text-xs text-destructive-foreground hover:opacity-90 disabled:opacity-50"
          disabled={busy}
          onClick={() => onClear('all')}
        >
          {clearing === 'all' ? 'Clearing...' : 'Clear All Data'}
        </button>
      </div>
    </div>
  );
}
