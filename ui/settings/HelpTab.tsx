/** The key the shortcuts use on this platform: ⌘ on a Mac, Ctrl everywhere else. */
export function shortcutModifier(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): string {
  return platform.toUpperCase().includes('MAC') ? '⌘' : 'Ctrl';
}

export function HelpTab() {
  const mod = shortcutModifier();
  const shortcuts: [string, string][] = [
    ['Increase font size', `${mod} +`],
    ['Decrease font size', `${mod} -`],
    ['Copy the terminal selection', 'Ctrl Shift C'],
    ['Paste into the terminal', 'Ctrl Shift V'],
  ];
  return (
    <div className="flex flex-col gap-5 text-sm">
      <section>
        <h3 className="mb-2 font-semibold">Keyboard Shortcuts</h3>
        <dl className="flex flex-col gap-1.5">
          {shortcuts.map(([label, keys]) => (
            <div key={label} className="flex items-center justify-between">
              <dt className="text-muted-foreground">{label}</dt>
              <dd>
                <kbd className="rounded border border-border bg-muted px-1.5 py-0.5 text-xs">{keys}</kbd>
              </dd>
            </div>
          ))}
        </dl>
      </section>
      <section>
        <h3 className="mb-2 font-semibold">About</h3>
        <p>Kelvra Workspace v0.1.0</p>
        <p className="text-xs text-muted-foreground">Built with GTK, WebKitGTK, React, xterm.js and Tailwind CSS.</p>
      </section>
    </div>
  );
}
