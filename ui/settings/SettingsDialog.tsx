// The Settings dialog of the main window: Storage, Theme, Pet, Help and Updates tabs.
// Opened on Help it shows only the help content, without the tab bar.
import { useCallback, useEffect, useState } from 'react';
import type { PlatformInfo, StorageStats, StorageType } from '../bridge/types';
import { Modal } from '../components/Modal';
import { useLayoutStore, type SettingsTab } from '../layout/layoutStore';
import { storageService } from '../stores/storageService';
import { HelpTab } from './HelpTab';
import { StorageTab } from './StorageTab';
import { ThemeTab } from './ThemeTab';

const TABS: { id: SettingsTab; label: string }[] = [
  { id: 'storage', label: 'Storage' },
  { id: 'theme', label: 'Theme' },
  { id: 'pet', label: 'Pet' },
  { id: 'help', label: 'Help' },
  { id: 'updates', label: 'Updates' },
];

/** The dialog's height with its tabs: the Theme tab's at the default font size, within the window. */
export const SETTINGS_HEIGHT = 'h-[min(36rem,90vh)]';

interface SettingsDialogProps {
  /** Reloads the page after "Clear All Data". */
  reload?(): void;
}

export function SettingsDialog({ reload = () => window.location.reload() }: SettingsDialogProps) {
  const openedTab = useLayoutStore((s) => s.settingsTab);
  const closePanel = useLayoutStore((s) => s.closePanel);
  const close = () => closePanel('settings');
  const [tab, setTab] = useState<SettingsTab>(openedTab);
  const [stats, setStats] = useState<StorageStats | null>(null);
  const [platform, setPlatform] = useState<PlatformInfo | null>(null);
  const [clearing, setClearing] = useState<StorageType | null>(null);
  const helpOnly = openedTab === 'help';

  const loadStats = useCallback(() => {
    storageService.getStats().then(setStats, (e) => console.error('Failed to get storage stats:', e));
  }, []);

  // Every opening (the dialog mounts per opening) fetches the sizes and the data folder.
  useEffect(() => {
    loadStats();
    storageService.getPlatformInfo().then(setPlatform, (e) => console.error('Failed to get platform info:', e));
  }, [loadStats]);

  const clear = async (type: StorageType) => {
    setClearing(type);
    try {
      await storageService.clear(type);
      if (type === 'all') {
        reload();
        return;
      }
    } catch (error) {
      console.error(`Failed to clear ${type}:`, error);
    }
    setClearing(null);
    loadStats();
  };

  // With the tab bar the dialog has one height for every tab (the tallest tab's, within the
  // window), so the tabs stay under the pointer while the user goes through them; a tab's
  // content scrolls below the bar when the window is too low for it.
  return (
    <Modal title="Settings" onClose={close} widthClass="max-w-2xl" heightClass={helpOnly ? '' : SETTINGS_HEIGHT}>
      <div className="flex h-full min-h-0 flex-col">
        {!helpOnly && (
          <div role="tablist" className="flex shrink-0 gap-1 border-b border-border px-4">
            {TABS.map((t) => (
              <button
                key={t.id}
                type="button"
                role="tab"
                aria-selected={tab === t.id}
                className={`-mb-px border-b-2 px-3 py-2 text-sm ${
                  tab === t.id ? 'border-primary text-foreground' : 'border-transparent text-muted-foreground hover:text-foreground'
                }`}
                onClick={() => setTab(t.id)}
              >
                {t.label}
              </button>
            ))}
          </div>
        )}
        <div className="min-h-0 flex-1 overflow-y-auto p-4" data-testid="settings-tab-content">
          {helpOnly || tab === 'help' ? (
            <HelpTab />
          ) : tab === 'storage' ? (
            <StorageTab stats={stats} platform={platform} clearing={clearing} onClear={clear} />
          ) : tab === 'theme' ? (
            <ThemeTab />
          ) : tab === 'pet' ? (
            <h3 className="text-sm font-semibold">Pet</h3>
          ) : (
            <h3 className="text-sm font-semibold">Updates</h3>
          )}
        </div>
      </div>
    </Modal>
  );
}
