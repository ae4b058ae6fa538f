// The one dialog frame of the page: a panel over a dimmed backdrop, with a title bar whose
// close control and the backdrop close it. Two looks: `standard` (blurred backdrop, compact
// title bar, a cross) and `large` (the agent picker's card: darker backdrop, roomy title
// bar with a description and a "Close" button).
import { X } from 'lucide-react';
import type { ReactNode } from 'react';

type Look = 'standard' | 'large';

interface ModalProps {
  title: string;
  /** A line under the title. */
  description?: ReactNode;
  onClose(): void;
  children: ReactNode;
  /** Tailwind width class of the panel. */
  widthClass?: string;
  look?: Look;
  /** Test id of the backdrop. */
  backdropTestId?: string;
}

const LOOKS: Record<Look, { backdrop: string; panel: string; header: string; title: string }> = {
  standard: {
    backdrop: 'bg-black/50 backdrop-blur-sm',
    panel: 'max-h-[90vh] rounded-lg shadow-xl',
    header: 'flex items-center justify-between border-b border-border px-4 py-3',
    title: 'text-base font-semibold',
  },
  large: {
    backdrop: 'bg-black/70',
    panel: 'rounded-xl shadow-2xl',
    header: 'flex items-start justify-between gap-4 border-b border-border px-5 py-4',
    title: 'text-lg font-semibold',
  },
};

/** A dialog over a dimmed backdrop; a click on the backdrop or the close control closes it. */
export function Modal({
  title,
  description,
  onClose,
  children,
  widthClass = 'max-w-lg',
  look = 'standard',
  backdropTestId = 'modal-backdrop',
}: ModalProps) {
  const styles = LOOKS[look];
  const heading = <h2 className={styles.title}>{title}</h2>;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <div className={`absolute inset-0 ${styles.backdrop}`} data-testid={backdropTestId} onClick={onClose} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className={`relative flex w-full ${widthClass} flex-col border border-border bg-card text-card-foreground ${styles.panel}`}
      >
        <div className={styles.header}>
          {description === undefined ? (
            heading
          ) : (
            <div>
              {heading}
              <p className="mt-1 text-sm text-muted-foreground">{description}</p>
            </div>
          )}
          {look === 'large' ? (
            <button
              type="button"
              className="rounded-md px-3 py-1.5 text-sm text-muted-foreground hover:bg-accent hover:text-accent-foreground"
              onClick={onClose}
            >
              Close
            </button>
          ) : (
            <button
              type="button"
              aria-label="Close"
              className="rounded p-1 text-muted-foreground hover:bg-accent hover:text-accent-foreground"
              onClick={onClose}
            >
              <X size={16} />
            </button>
          )}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
      </div>
    </div>
  );
}
