// The main window once the stores are loaded: header, sidebar, terminal area, and the
// panels and dialogs over them.
import { useEffect } from 'react';
import { AgentPicker } from '../agents/AgentPicker';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { SettingsDialog } from '../settings/SettingsDialog';
import { Header } from './Header';
import { isPanelOpen, useLayoutStore } from './layoutStore';
import { useWindowShortcuts } from './shortcuts';
import { TerminalArea } from './TerminalArea';
import { WorkspaceSidebar } from './WorkspaceSidebar';

export function MainLayout() {
  const settingsOpen = useLayoutStore(isPanelOpen('settings'));
  useWindowShortcuts();

  useEffect(() => {
    const onResize = () => useLayoutStore.getState().fitReviewWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  return (
    <div className="flex h-screen flex-col overflow-hidden bg-background text-foreground">
      <Header />
      <div className="relative flex min-h-0 flex-1">
        <WorkspaceSidebar />
        <main className="relative min-w-0 flex-1">
          <TerminalArea />
        </main>
      </div>
      {settingsOpen && <SettingsDialog />}
      <AgentPicker />
      <ConfirmDialog />
    </div>
  );
}
