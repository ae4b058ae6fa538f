export function SettingsPage() {
  return (
    <div className="p-6" data-page="settings">
      <a href="/">Back</a>
      <h1 className="text-xl">Kelvra Code Settings</h1>
    </div>
  );
}
