// The collapsible, resizable sidebar: workspaces on top, a split bar, and the Source
// section below, each at least 120 px high.
import { useRef } from 'react';
import { WorkspaceSection } from '../workspaces/WorkspaceSection';
import { useOpenSpecCheck } from '../workspaces/openspecStatus';
import { useLayoutStore } from './layoutStore';
import { ResizeHandle } from './ResizeHandle';
import { SourceSection } from './SourceSection';
import { usePainted } from './timing';

const MIN_SECTION_HEIGHT = 120;

export function WorkspaceSidebar() {
  const shown = useLayoutStore((s) => s.sidebarShown);
  const width = useLayoutStore((s) => s.sidebarWidth);
  const split = useLayoutStore((s) => s.sidebarSplit);
  const startWidth = useRef(0);
  const bodyRef = useRef<HTMLDivElement>(null);
  const painted = usePainted(shown);
  useOpenSpecCheck(shown);

  const startSplitDrag = (e: React.PointerEvent) => {
    e.preventDefault();
    const body = bodyRef.current;
    if (!body) return;
    const { style } = document.documentElement;
    const previous = { cursor: style.cursor, userSelect: style.userSelect };
    style.cursor = 'row-resize';
    style.userSelect = 'none';
    const move = (ev: PointerEvent) => {
      const rect = body.getBoundingClientRect();
      if (rect.height > 0) useLayoutStore.getState().setSidebarSplit(((ev.clientY - rect.top) / rect.height) * 100);
    };
    const up = () => {
      style.cursor = previous.cursor;
      style.userSelect = previous.userSelect;
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  return (
    <aside
      className="relative h-full shrink-0 overflow-hidden border-r border-border bg-card transition-[width] duration-150 ease-out"
      style={{ width: shown ? width : 0, borderRightWidth: shown ? undefined : 0 }}
      aria-hidden={!shown}
      data-testid="workspace-sidebar"
    >
      {shown && (
        <>
          <div ref={bodyRef} className="flex h-full flex-col" style={{ width }}>
            <div style={{ height: `${split}%`, minHeight: MIN_SECTION_HEIGHT }} className="min-h-0 shrink-0">
              <WorkspaceSection painted={painted} />
            </div>
            <div
              role="separator"
              aria-orientation="horizontal"
              title="Resize workspace/source sections"
              className="h-1.5 shrink-0 cursor-row-resize border-y border-border bg-background hover:bg-accent"
              onPointerDown={startSplitDrag}
            />
            <div className="min-h-0 flex-1" style={{ minHeight: MIN_SECTION_HEIGHT }}>
              <SourceSection painted={painted} />
            </div>
          </div>
          <ResizeHandle
            className="right-0"
            onStart={() => {
              startWidth.current = useLayoutStore.getState().sidebarWidth;
            }}
            onDrag={(dx) => useLayoutStore.getState().setSidebarWidth(startWidth.current + dx)}
            onEnd={() => useLayoutStore.getState().setSidebarWidth(useLayoutStore.getState().sidebarWidth)}
          />
        </>
      )}
    </aside>
  );
}
