// The "Activity" button of the header and its popover: the feed of finished agent
// responses and the files they touched, and the feed's settings.
import { ArrowLeft, Bell, Circle, FileText, Hand } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { isPanelOpen, useLayoutStore } from '../layout/layoutStore';
import { selectUnreadCount, useActivityStore, type ActivityItem, type ActivitySettings } from '../stores/activityStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { fileName, firstLine, secondLine } from './format';
import { missingTarget, openActivityItem } from './openItem';

/** The completion dot's colour: light blue for exit code 0, red for any other or none. */
export function completionDotClass(exitCode: number | undefined): string {
  return exitCode === 0 ? 'text-sky-400' : 'text-red-500';
}

function Row({ item, now }: { item: ActivityItem; now: number }) {
  const label = item.agentLabel || 'Agent';
  const workspaces = useWorkspaceStore((s) => s.workspaces);
  const sessions = useSessionStore((s) => s.sessions);
  const notice = missingTarget(item, { workspaces }, { sessions });
  let icon;
  if (item.kind === 'terminal-completed') {
    icon = <Circle size={10} fill="currentColor" className={completionDotClass(item.exitCode)} />;
  } else if (item.kind === 'needs-approval') {
    icon = <Hand size={14} className="text-orange-400" />;
  } else {
    icon = <FileText size={14} className={item.kind === 'file-generated' ? 'text-amber-400' : 'text-sky-300'} />;
  }
  return (
    <button
      type="button"
      data-activity-item={item.id}
      className="flex w-full items-start gap-2 border-b border-border px-3 py-2 text-left hover:bg-accent"
      onClick={() => openActivityItem(item)}
    >
      <span className="mt-1 flex w-4 shrink-0 justify-center">{icon}</span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm">
          {item.kind === 'file-generated' || item.kind === 'file-modified' ? (
            <>
              {label} {item.kind === 'file-generated' ? 'generated' : 'modified'}{' '}
              <span className="text-blue-400">{fileName(item.relativePath)}</span>
            </>
          ) : (
            firstLine(item)
          )}
        </span>
        {typeof item.prompt === 'string' && item.prompt !== '' && (
          <span className="block truncate text-xs text-foreground/80" data-activity-prompt title={item.prompt}>
            “{item.prompt}”
          </span>
        )}
        <span className="block truncate text-xs text-muted-foreground">{secondLine(item, now)}</span>
        {notice && (
          <span className="block truncate text-xs italic text-muted-foreground" data-activity-notice>
            {notice}
          </span>
        )}
      </span>
      {!item.read && <span className="mt-1.5 h-2 w-2 shrink-0 rounded-full bg-amber-400" aria-label="unread" />}
    </button>
  );
}

function Checkbox(props: { label: string; hint: string; checked: boolean; onChange(v: boolean): void }) {
  return (
    <label className="flex cursor-pointer items-start gap-2 py-2">
      <input type="checkbox" className="mt-1" checked={props.checked} onChange={(e) => props.onChange(e.target.checked)} />
      <span>
        <span className="block text-sm">{props.label}</span>
        <span className="block text-xs text-muted-foreground">{props.hint}</span>
      </span>
    </label>
  );
}

// The feed's on/off settings: key, label and hint.
const FEED_OPTIONS: [keyof ActivitySettings & string, string, string][] = [
  ['includeTerminalCompletions', 'Terminal completions', 'Show an item when an AI terminal finishes responding.'],
  ['includeFileChanges', 'Generated and modified files', 'Show file activity detected after an AI run completes.'],
  ['markReadOnOpen', 'Mark read when opened', 'Clear the unread badge whenever you open this feed.'],
  ['desktopNotifications', 'Desktop notifications', 'Notify me when an AI terminal finishes while the window is in the background.'],
];

function SettingsBody() {
  const settings = useActivityStore((s) => s.settings);
  const update = useActivityStore((s) => s.updateSettings);
  const [maxText, setMaxText] = useState(String(settings.maxItems));
  const commit = () => setMaxText(String(useActivityStore.getState().commitMaxItems(maxText)));
  return (
    <div className="px-3 py-2">
      <label className="block py-2">
        <span className="block text-sm">Max notifications</span>
        <input
          type="number"
          min={10}
          max={500}
          value={maxText}
          className="mt-1 w-28 rounded border border-input bg-background px-2 py-1 text-sm"
          onChange={(e) => setMaxText(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commit();
          }}
        />
        <span className="mt-1 block text-xs text-muted-foreground">Older activity is removed after this limit. Range: 10-500.</span>
      </label>
      {FEED_OPTIONS.map(([key, label, hint]) => (
        <Checkbox
          key={key}
          label={label}
          hint={hint}
          checked={settings[key] !== false}
          onChange={(v) => update({ [key]: v })}
        />
      ))}
    </div>
  );
}

export function ActivityFeed() {
  const open = useLayoutStore(isPanelOpen('activity'));
  const items = useActivityStore((s) => s.items);
  const unread = useActivityStore(selectUnreadCount);
  const [view, setView] = useState<'list' | 'settings'>('list');
  const [now, setNow] = useState(0);
  const ref = useRef<HTMLDivElement>(null);

  const setOpen = (next: boolean) => {
    if (next && useActivityStore.getState().settings.markReadOnOpen) useActivityStore.getState().markAllRead();
    if (next) setNow(Date.now());
    if (!next) setView('list');
    if (next) useLayoutStore.getState().showPanel('activity');
    else useLayoutStore.getState().closePanel('activity');
  };

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) {
        setView('list');
        useLayoutStore.getState().closePanel('activity');
      }
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [open]);

  return (
    <div className="relative" ref={ref}>
      <button
        type="button"
        title="AI Activity"
        aria-label="AI Activity"
        data-testid="activity-button"
        className={`inline-flex h-7 items-center gap-1.5 rounded-md px-2 hover:bg-accent ${open ? 'bg-accent' : ''}`}
        onClick={() => setOpen(!open)}
      >
        <Bell size={15} />
        <span className="text-xs">Activity</span>
        {unread > 0 && (
          <span className="rounded-full bg-amber-500 px-1.5 text-[10px] font-semibold leading-4 text-black" data-testid="activity-badge">
            {unread}
          </span>
        )}
      </button>
      {open && (
        <div
          className="absolute right-0 top-9 z-50 flex flex-col overflow-hidden rounded-lg border border-border bg-popover text-popover-foreground shadow-xl"
          style={{ width: 540, maxWidth: 'calc(100vw - 32px)' }}
          data-testid="activity-popover"
        >
          <div className="flex items-center gap-2 border-b border-border px-3 py-2">
            {view === 'list' ? (
              <>
                <span className="font-semibold">AI Activity</span>
                {unread > 0 && <span className="rounded-full bg-amber-500/20 px-2 text-xs text-amber-400">{unread} new</span>}
                <span className="flex-1" />
                <button type="button" className="rounded px-2 py-0.5 text-xs hover:bg-accent" onClick={() => useActivityStore.getState().clearAll()}>
                  Clear all
                </button>
              </>
            ) : (
              <>
                <button type="button" aria-label="Back to activity" className="rounded p-1 hover:bg-accent" onClick={() => setView('list')}>
                  <ArrowLeft size={14} />
                </button>
                <span className="font-semibold">Activity Settings</span>
              </>
            )}
          </div>
          {view === 'list' ? (
            <div className="overflow-y-auto" style={{ maxHeight: 420 }}>
              {items.length === 0 ? (
                <div className="px-3 py-6 text-center text-sm text-muted-foreground">No AI activity yet.</div>
              ) : (
                items.map((item) => <Row key={item.id} item={item} now={now} />)
              )}
            </div>
          ) : (
            <SettingsBody />
          )}
          <div className="border-t border-border px-3 py-2">
            <button type="button" className="rounded px-2 py-1 text-xs hover:bg-accent" onClick={() => setView(view === 'list' ? 'settings' : 'list')}>
              {view === 'list' ? 'Settings' : 'Back to activity'}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
