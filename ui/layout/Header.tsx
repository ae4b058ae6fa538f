// The header bar: tool buttons on the left, resource monitor, review toggle and the
// Activity button on the right.
import { BookOpen, CircleHelp, GitBranch, PanelLeftClose, PanelLeftOpen, PanelRightClose, PanelRightOpen, Settings, Sparkles } from 'lucide-react';
import { IconButton } from '../components/IconButton';
import { ActivityFeed } from '../activity/ActivityFeed';
import { useLayoutStore } from './layoutStore';
import { ResourceMonitor } from './ResourceMonitor';

export function Header() {
  const layout = useLayoutStore();
  const open = layout.openPanel;

  return (
    <header className="flex h-10 shrink-0 items-center gap-1 border-b border-border bg-card px-2">
      <IconButton
        tooltip={layout.sidebarShown ? 'Hide workspace sidebar' : 'Show workspace sidebar'}
        onClick={layout.toggleSidebar}
      >
        {layout.sidebarShown ? <PanelLeftClose size={16} /> : <PanelLeftOpen size={16} />}
      </IconButton>
      <IconButton tooltip="Settings" onClick={() => layout.openSettings('storage')}>
        <Settings size={16} />
      </IconButton>
      <IconButton tooltip="OpenSpec" onClick={() => layout.showPanel('openspec')}>
        <span className="text-[10px] font-bold leading-none">OS</span>
      </IconButton>
      <IconButton
        tooltip="Prompt library"
        active={open === 'promptLibrary'}
        onClick={() => layout.togglePanel('promptLibrary')}
      >
        <BookOpen size={16} />
      </IconButton>
      <IconButton
        tooltip="Skill management"
        active={open === 'skills'}
        onClick={() => layout.togglePanel('skills')}
      >
        <Sparkles size={16} />
      </IconButton>
      <IconButton label="Help" onClick={() => layout.openSettings('help')}>
        <CircleHelp size={16} />
      </IconButton>
      <IconButton tooltip="Git Lens" active={open === 'gitLens'} onClick={() => layout.togglePanel('gitLens')}>
        <GitBranch size={16} />
      </IconButton>

      <div className="flex-1" />

      <ResourceMonitor />
      <IconButton tooltip={layout.reviewShown ? 'Hide review panel' : 'Show review panel'} onClick={layout.toggleReview}>
        {layout.reviewShown ? <PanelRightClose size={16} /> : <PanelRightOpen size={16} />}
      </IconButton>
      <ActivityFeed />
    </header>
  );
}
