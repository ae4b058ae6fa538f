export function HelpTab() {
  return (
    <div className="flex flex-col gap-5 text-sm">
      <section>
        <h3 className="mb-2 font-semibold">Keyboard Shortcuts</h3>
        <dl className="flex flex-col gap-1.5">
          {[
            ['Increase font size', '⌘ +'],
            ['Decrease font size', '⌘ -'],
          ].map(([label, keys]) => (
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
