import { useState, type InputHTMLAttributes } from 'react';

interface CommitNumberFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  value: number;
  /** Called with the field's text on Enter or when the field loses focus; returns the value now in effect. */
  onCommit(text: string): number;
}

/**
 * A number field that applies its value only when committed (Enter or leaving the field),
 * so that intermediate values typed on the way (2 on the way to 200) never take effect.
 */
export function CommitNumberField({ value, onCommit, onBlur, onKeyDown, ...rest }: CommitNumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    onCommit(draft);
    setDraft(null);
  };
  return (
    <input
      type="number"
      {...rest}
      value={draft ?? String(value)}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={(e) => {
        commit();
        onBlur?.(e);
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
        onKeyDown?.(e);
      }}
    />
  );
}
