import { ChevronDown } from 'lucide-react';
import type { SelectHTMLAttributes } from 'react';

interface SelectProps extends SelectHTMLAttributes<HTMLSelectElement> {
  /** Small text, for a toolbar. */
  compact?: boolean;
}

/** A drop-down drawn in the theme's colours (the native one ignores them in WebKitGTK). */
export function Select({ className = '', compact = false, children, ...rest }: SelectProps) {
  return (
    <span className={`relative inline-flex ${className}`}>
      <select
        className={`w-full appearance-none rounded-md border border-input bg-background pl-2 pr-7 text-foreground disabled:opacity-60 ${compact ? 'py-0.5 text-xs' : 'py-1 text-sm'}`}
        {...rest}
      >
        {children}
      </select>
      <ChevronDown size={14} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-muted-foreground" />
    </span>
  );
}
