// The standalone settings page (/settings). It loads the stored settings before it shows
// or saves any of them.
import { useEffect, type ReactNode } from 'react';
import { Select } from '../components/Select';
import { Spinner } from '../components/Spinner';
import { fontSizeFromField } from '../settings/ThemeTab';
import { useSettingsStore } from '../stores/settingsStore';
import { THEME_PRESETS, type ThemeId } from '../theme/themes';
import { useAppliedTheme } from '../theme/useAppliedTheme';

export const SESSION_TIMEOUT_OPTIONS: [number, string][] = [
  [0, 'Unlimited (keep all)'],
  [5, '5 minutes'],
  [10, '10 minutes'],
  [30, '30 minutes'],
  [60, '1 hour'],
  [120, '2 hours'],
  [300, '5 hours'],
];

const fieldClass = 'rounded-md border border-input bg-background px-2 py-1 text-sm disabled:opacity-60';

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-border bg-card">
      <h2 className="border-b border-border px-4 py-2 text-sm font-semibold">{title}</h2>
      <div className="divide-y divide-border">{children}</div>
    </section>
  );
}

function Row({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4 px-4 py-3">
      <div>
        <div className="text-sm">{label}</div>
        {hint && <div className="text-xs text-muted-foreground">{hint}</div>}
      </div>
      <div className="shrink-0">{children}</div>
    </div>
  );
}

function Toggle({ checked, onChange, disabled, label }: { checked: boolean; onChange?(v: boolean): void; disabled?: boolean; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={`relative h-5 w-9 rounded-full transition-colors disabled:opacity-60 ${checked ? 'bg-blue-500' : 'bg-muted'}`}
      onClick={() => onChange?.(!checked)}
    >
      <span className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all ${checked ? 'left-[18px]' : 'left-0.5'}`} />
    </button>
  );
}

export function SettingsPage() {
  const s = useSettingsStore();
  useAppliedTheme();

  useEffect(() => {
    document.title = 'Kelvra Code Settings';
    void useSettingsStore.getState().hydrate();
  }, []);

  return (
    <div className="min-h-screen bg-background text-foreground" data-page="settings">
      <header className="flex items-center gap-4 border-b border-border px-6 py-3">
        <a href="/" className="text-sm text-blue-500 hover:underline">
          Back
        </a>
        <h1 className="text-xl font-semibold">Kelvra Code Settings</h1>
      </header>
      {!s.isHydrated ? (
        <div className="flex justify-center p-10">
          <Spinner />
        </div>
      ) : (
        <main className="mx-auto flex max-w-2xl flex-col gap-5 p-6">
          <Section title="Appearance">
            <Row label="Default Font Size" hint="Terminal font size for new sessions">
              <input
                type="number"
                min={8}
                max={24}
                aria-label="Default Font Size"
                className={`${fieldClass} w-20`}
                value={s.defaultFontSize}
                onChange={(e) => s.updateDefaultFontSize(fontSizeFromField(e.target.value))}
              />
            </Row>
            <Row label="Color Theme" hint="Color scheme for the app">
              <Select
                aria-label="Color Theme"
                value={s.themePreset}
                onChange={(e) => s.updateThemePreset(e.target.value as ThemeId)}
              >
                {THEME_PRESETS.map((t) => (
                  <option key={t.id} value={t.id}>
                    {t.label}
                  </option>
                ))}
              </Select>
            </Row>
          </Section>

          <Section title="History">
            <Row label="Persist Command History" hint="Save history across app restarts">
              <Toggle label="Persist Command History" checked={s.persistHistory} onChange={s.updatePersistHistory} />
            </Row>
            <Row label="Auto-clear Inactive Sessions" hint="Clear terminal data after switching workspaces">
              <Select
                aria-label="Auto-clear Inactive Sessions"
                value={s.sessionTimeoutMinutes}
                onChange={(e) => s.updateSessionTimeoutMinutes(Number(e.target.value))}
              >
                {SESSION_TIMEOUT_OPTIONS.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </Select>
            </Row>
            <Row label="Max History Entries" hint="Maximum commands to keep per workspace">
              <input
                type="number"
                min={100}
                max={10000}
                step={100}
                aria-label="Max History Entries"
                className={`${fieldClass} w-24`}
                value={s.maxHistoryEntries}
                onChange={(e) => s.updateMaxHistoryEntries(fontSizeFromField(e.target.value))}
              />
            </Row>
            <Row label="Auto-clear on Exit" hint="Clear history when closing app">
              <Toggle label="Auto-clear on Exit" checked={false} disabled />
            </Row>
          </Section>

          <Section title="Terminal">
            <Row label="Default Terminal Count" hint="Number of terminals when creating workspace">
              <div className="flex gap-1">
                {[1, 2, 3, 4].map((n) => (
                  <button
                    key={n}
                    type="button"
                    aria-pressed={s.defaultTerminalCount === n}
                    className={`h-7 w-7 rounded-md border text-sm ${
                      s.defaultTerminalCount === n ? 'border-blue-500 bg-blue-500 text-white' : 'border-border hover:bg-accent'
                    }`}
                    onClick={() => s.updateDefaultTerminalCount(n)}
                  >
                    {n}
                  </button>
                ))}
              </div>
            </Row>
            <Row label="Scrollback Buffer" hint="Number of lines to keep in scrollback">
              <input
                type="number"
                min={100}
                max={10000}
                step={100}
                aria-label="Scrollback Buffer"
                className={`${fieldClass} w-24`}
                value={500}
                disabled
                readOnly
              />
            </Row>
            <Row label="Cursor Blink" hint="Blinking cursor in terminal">
              <Toggle label="Cursor Blink" checked disabled />
            </Row>
          </Section>

          <Section title="About">
            <Row label="App">
              <span className="text-sm text-muted-foreground">Kelvra Code</span>
            </Row>
            <Row label="Version">
              <span className="text-sm text-muted-foreground">1.0.0</span>
            </Row>
            <Row label="Author">
              <span className="text-sm text-muted-foreground">The Kelvra Workspace developers</span>
            </Row>
            <Row label="Built with">
              <span className="text-sm text-muted-foreground">GTK, WebKitGTK, React, xterm.js</span>
            </Row>
          </Section>
        </main>
      )}
    </div>
  );
}
