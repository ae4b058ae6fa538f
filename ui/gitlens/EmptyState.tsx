/** A title and a line centred in the panel's body. */
export function EmptyState({ title, text }: { title: string; text: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-1 p-6 text-center" data-testid="gitlens-state">
      <div className="text-sm font-medium">{title}</div>
      <div className="break-all text-xs text-muted-foreground">{text}</div>
    </div>
  );
}
