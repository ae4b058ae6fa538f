// The main window's document: a spinner until the stores are loaded and the start-up
// check has run, then the layout. The composition root's services run while it is shown.
import { useEffect, useState } from 'react';
import { Spinner } from '../components/Spinner';
import { MainLayout } from '../layout/MainLayout';
import { startMainWindow } from '../stores/startup';
import { TerminalRegistryContext } from '../terminal/registryContext';
import { useAppliedTheme } from '../theme/useAppliedTheme';
import type { MainWindow } from './mainWindow';

export function MainPage({ mainWindow }: { mainWindow: MainWindow }) {
  const [ready, setReady] = useState(false);
  useAppliedTheme();

  useEffect(() => {
    document.title = 'Kelvra Workspace';
    let current = true;
    const stop = mainWindow.start();
    void startMainWindow().then(() => current && setReady(true));
    return () => {
      current = false;
      stop();
    };
  }, [mainWindow]);

  if (!ready) {
    return (
      <div className="flex h-screen flex-col items-center justify-center gap-3" data-testid="loading">
        <Spinner />
        <span>Loading...</span>
      </div>
    );
  }
  return (
    <TerminalRegistryContext.Provider value={mainWindow.terminals}>
      <MainLayout />
    </TerminalRegistryContext.Provider>
  );
}
