import { ChevronDown } from 'lucide-react';
import type { SelectHTMLAttributes } from 'react';

/** A drop-down drawn in the theme's colours (the native one ignores them in WebKitGTK). */
export function Select({ className = '', children, ...rest }: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <span className={`relative inline-flex ${className}`}>
      <select
        className="w-full appearance-none rounded-md border border-input bg-background py-1 pl-2 pr-7 text-sm text-foreground disabled:opacity-60"
        {...rest}
      >
        {children}
      </select>
      <ChevronDown size={14} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-muted-foreground" />
    </span>
  );
}
