import { useSettingsStore } from '../stores/settingsStore';
import { getThemePreset, THEME_PRESETS } from '../theme/themes';
import { previewLines } from '../theme/previewLines';

/** A font size field's text as stored: an empty field stores 0. */
export function fontSizeFromField(text: string): number {
  return text === '' ? 0 : Number(text);
}

export function ThemeTab() {
  const themePreset = useSettingsStore((s) => s.themePreset);
  const fontSize = useSettingsStore((s) => s.defaultFontSize);
  const theme = getThemePreset(themePreset);
  const p = theme.terminalPalette;

  return (
    <div className="flex flex-col gap-5 text-sm">
      <section>
        <h3 className="font-semibold">Color theme</h3>
        <p className="text-xs text-muted-foreground">Applies to the app UI, terminals, and code viewers.</p>
        <div className="mt-3 grid grid-cols-2 gap-2 sm:grid-cols-3">
          {THEME_PRESETS.map((t) => {
            const selected = t.id === themePreset;
            return (
              <button
                key={t.id}
                type="button"
                aria-pressed={selected}
                className={`flex flex-col gap-2 rounded-lg border p-2.5 text-left transition-colors ${
                  selected ? 'border-ring bg-accent ring-1 ring-ring' : 'border-border hover:bg-accent/60'
                }`}
                onClick={() => useSettingsStore.getState().updateThemePreset(t.id)}
              >
                <span className="flex gap-1">
                  {[t.swatches.background, t.swatches.accent, t.swatches.terminal].map((c, i) => (
                    <span key={i} className="h-4 w-4 rounded-sm border border-border" style={{ backgroundColor: c }} />
                  ))}
                </span>
                <span className="font-medium">{t.label}</span>
                <span className="text-xs text-muted-foreground">{t.description}</span>
              </button>
            );
          })}
        </div>
      </section>

      <section className="flex items-center gap-3">
        <label htmlFor="terminal-font-size" className="font-semibold">
          Terminal Font Size
        </label>
        <input
          id="terminal-font-size"
          type="number"
          min={8}
          max={24}
          className="w-20 rounded-md border border-input bg-background px-2 py-1"
          value={fontSize}
          onChange={(e) => useSettingsStore.getState().updateDefaultFontSize(fontSizeFromField(e.target.value))}
        />
        <span className="text-muted-foreground">px</span>
      </section>

      <section>
        <h3 className="mb-2 font-semibold">Preview</h3>
        <div
          data-testid="theme-preview"
          className="rounded-md border p-3 font-mono"
          style={{
            backgroundColor: p.background,
            borderColor: theme.appearance === 'dark' ? '#27272a' : '#e5e5e5',
            color: p.foreground,
            fontSize: Math.max(8, fontSize),
            lineHeight: 1.4,
          }}
        >
          {previewLines(theme).map((line, i) => (
            <div key={i}>
              {line.map((part, j) => (
                <span key={j} style={{ color: part.colour }}>
                  {part.text}
                </span>
              ))}
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}
