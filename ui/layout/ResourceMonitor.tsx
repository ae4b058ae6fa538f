// The header's CPU and RAM figures, asked at once and then every 2 s.
import { useEffect, useState } from 'react';
import type { AppResources } from '../bridge/types';
import { storageService } from '../stores/storageService';

export const RESOURCE_POLL_MS = 2000;

/** Green up to 50, yellow above 50, red above 80. */
export function loadColorClass(value: number): string {
  if (value > 80) return 'text-red-500';
  if (value > 50) return 'text-yellow-500';
  return 'text-green-500';
}

/** Whether two readings show the same text in the header. */
export function sameFigures(a: AppResources, b: AppResources): boolean {
  return (
    Math.round(a.cpu_usage) === Math.round(b.cpu_usage) &&
    Math.round(a.memory_mb) === Math.round(b.memory_mb) &&
    // A colour can change while the rounded figure stays (50.2 % is yellow, 50.0 % green).
    loadColorClass(a.cpu_usage) === loadColorClass(b.cpu_usage) &&
    loadColorClass(a.memory_percent) === loadColorClass(b.memory_percent)
  );
}

export function ResourceMonitor() {
  const [res, setRes] = useState<AppResources | null>(null);

  useEffect(() => {
    let current = true;
    const poll = () => {
      // Nobody sees the figures of a hidden window; the interval since the last asked
      // figure still measures the CPU correctly once it is shown again.
      if (document.hidden) return;
      storageService.getAppResources().then(
        // Unchanged figures (as shown, rounded) leave the header alone: every repaint of
        // the window costs the processor more than asking for them.
        (r) => current && setRes((prev) => (prev && sameFigures(prev, r) ? prev : r)),
        () => {}, // a failed call leaves the last figures on screen
      );
    };
    poll();
    const id = window.setInterval(poll, RESOURCE_POLL_MS);
    return () => {
      current = false;
      window.clearInterval(id);
    };
  }, []);

  if (!res) return null;
  return (
    <div className="flex items-center gap-3 text-xs tabular-nums text-muted-foreground" data-testid="resource-monitor">
      <span>
        CPU <span className={loadColorClass(res.cpu_usage)}>{Math.round(res.cpu_usage)}%</span>
      </span>
      <span>
        RAM <span className={loadColorClass(res.memory_percent)}>{Math.round(res.memory_mb)}MB</span>
      </span>
    </div>
  );
}
