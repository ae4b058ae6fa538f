import type { ButtonHTMLAttributes, ReactNode } from 'react';

interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  /** Tooltip and accessible name; a button without tooltip passes `label` only. */
  tooltip?: string;
  label?: string;
  active?: boolean;
  children: ReactNode;
}

/** A small square header/toolbar button. */
export function IconButton({ tooltip, label, active, className = '', children, ...rest }: IconButtonProps) {
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip ?? label}
      className={`inline-flex h-7 min-w-7 items-center justify-center rounded-md px-1.5 text-muted-foreground transition-colors hover:bg-accent hover:text-accent-foreground ${
        active ? 'bg-accent text-accent-foreground' : ''
      } ${className}`}
      {...rest}
    >
      {children}
    </button>
  );
}
