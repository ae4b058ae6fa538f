// The main window once the stores are loaded: header, sidebar, terminal area, the review
// panel beside them, and the panels and dialogs over them.
import { lazy, Suspense, useEffect } from 'react';
import { AgentPicker } from '../agents/AgentPicker';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { ConflictDialogHost } from '../gitlens/conflict/ConflictDialogHost';
import { SettingsDialog } from '../settings/SettingsDialog';
import { Header } from './Header';
import { isPanelOpen, useLayoutStore } from './layoutStore';
import { useWindowShortcuts } from './shortcuts';
import { TerminalArea } from './TerminalArea';
import { WorkspaceSidebar } from './WorkspaceSidebar';

// The review panel, with the diff code and the code editor loader, is fetched the first
// time it opens, so the window starts without it.
const ReviewPanel = lazy(() => import('../review/ReviewPanel'));
// The Git Lens panel likewise, the first time it opens.
const GitLensPanel = lazy(() => import('../gitlens/GitLensPanel'));

export function MainLayout() {
  const settingsOpen = useLayoutStore(isPanelOpen('settings'));
  const gitLensOpen = useLayoutStore(isPanelOpen('gitLens'));
  const reviewShown = useLayoutStore((s) => s.reviewShown);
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
        {reviewShown && (
          <Suspense fallback={null}>
            <ReviewPanel />
          </Suspense>
        )}
      </div>
      {gitLensOpen && (
        <Suspense fallback={null}>
          <GitLensPanel />
        </Suspense>
      )}
      {settingsOpen && <SettingsDialog />}
      <AgentPicker />
      <ConflictDialogHost />
      <ConfirmDialog />
    </div>
  );
}
