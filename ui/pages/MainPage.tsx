import { useEffect, useState } from 'react';
import { installActivityTerminalHooks } from '../activity/installHooks';
import { startDesktopNotifications } from '../activity/notifications';
import { Spinner } from '../components/Spinner';
import { MainLayout } from '../layout/MainLayout';
import { startMainWindow } from '../stores/startup';
import { useAppliedTheme } from '../theme/useAppliedTheme';

installActivityTerminalHooks();

export function MainPage() {
  const [ready, setReady] = useState(false);
  useAppliedTheme();

  useEffect(() => {
    document.title = 'Kelvra Workspace';
    let current = true;
    const stopNotifications = startDesktopNotifications();
    void startMainWindow().then(() => current && setReady(true));
    return () => {
      current = false;
      stopNotifications();
    };
  }, []);

  if (!ready) {
    return (
      <div className="flex h-screen flex-col items-center justify-center gap-3" data-testid="loading">
        <Spinner />
        <span>Loading...</span>
      </div>
    );
  }
  return <MainLayout />;
}
