// The one dialog frame of the page: a panel over a dimmed backdrop, with a title bar whose
// close control and the backdrop close it. Two looks: `standard` (dimmed backdrop, blurred
// where a GPU draws it, compact title bar, a cross) and `large` (the agent picker's card:
// darker backdrop, roomy title bar with a description and a "Close" button).
//
// Keyboard: Escape closes the topmost open dialog only. When a dialog opens, its first
// field takes the focus (or the dialog itself when it has none, so that Escape reaches
// it). When it closes, the keyboard goes back as `returnKeyboard` says: to a field that
// had it, else to the active terminal, so that the next key typed reaches the terminal
// instead of pressing the button that opened the dialog again.
import { X } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useGpuEffects } from '../lib/graphics';
import { returnKeyboard } from '../lib/keyboardHome';

type Look = 'standard' | 'large';

interface ModalProps {
  title: string;
  /** A line under the title. */
  description?: ReactNode;
  onClose(): void;
  children: ReactNode;
  /** Tailwind width class of the panel. */
  widthClass?: string;
  /**
   * Tailwind height class of the panel, for a dialog whose content changes (tabs): a fixed
   * height keeps its title bar and tabs where they are. Without one the panel fits its
   * content, at most 90% of the window's height.
   */
  heightClass?: string;
  look?: Look;
  /** Test id of the backdrop. */
  backdropTestId?: string;
  /** Accessible name of the `standard` look's close control. */
  closeLabel?: string;
}

const LOOKS: Record<Look, { backdrop: string; blur: string; panel: string; header: string; title: string }> = {
  standard: {
    backdrop: 'bg-black/50',
    blur: 'backdrop-blur-sm',
    panel: 'max-h-[90vh] rounded-lg shadow-xl',
    header: 'flex items-center justify-between border-b border-border px-4 py-3',
    title: 'text-base font-semibold',
  },
  large: {
    backdrop: 'bg-black/70',
    blur: '',
    panel: 'rounded-xl shadow-2xl',
    header: 'flex items-start justify-between gap-4 border-b border-border px-5 py-4',
    title: 'text-lg font-semibold',
  },
};

/** The fields that take the focus when a dialog opens, in document order. */
export const FIELD_SELECTOR =
  'input:not([type=hidden]):not([type=checkbox]):not([type=radio]):not([disabled]), select:not([disabled]), textarea:not([disabled])';

/** The open dialogs, oldest first: Escape belongs to the last one. */
const openDialogs: symbol[] = [];

/** Focuses the dialog's first field, or the panel itself; keeps a focus already inside. */
export function focusOnOpen(panel: HTMLElement): void {
  if (panel.contains(document.activeElement)) return;
  const field = panel.querySelector<HTMLElement>(FIELD_SELECTOR);
  (field ?? panel).focus();
}

/** A dialog over a dimmed backdrop; a click on the backdrop, the close control or Escape closes it. */
export function Modal({
  title,
  description,
  onClose,
  children,
  widthClass = 'max-w-lg',
  heightClass = '',
  look = 'standard',
  backdropTestId = 'modal-backdrop',
  closeLabel = 'Close',
}: ModalProps) {
  const styles = LOOKS[look];
  const gpu = useGpuEffects();
  const panelRef = useRef<HTMLDivElement>(null);
  // Where the focus was when the dialog opened: taken at the first render, before a field
  // of the dialog (autoFocus) can take it.
  const [before] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  }, [onClose]);

  useEffect(() => {
    const me = Symbol(title);
    const panel = panelRef.current;
    openDialogs.push(me);
    if (panel) focusOnOpen(panel);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || openDialogs[openDialogs.length - 1] !== me) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      closeRef.current();
    };
    // Captured before anything else sees the key (a field, the window's shortcuts).
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      openDialogs.splice(openDialogs.indexOf(me), 1);
      // The keyboard goes back, unless the user has put it somewhere else meanwhile.
      const lost = document.activeElement === null || document.activeElement === document.body;
      if (lost || panel?.contains(document.activeElement)) returnKeyboard(before);
    };
    // The dialog's identity is fixed for its lifetime.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const heading = <h2 className={styles.title}>{title}</h2>;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <div
        className={`absolute inset-0 ${styles.backdrop} ${gpu ? styles.blur : ''}`}
        data-testid={backdropTestId}
        onClick={onClose}
      />
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        className={`relative flex w-full ${widthClass} ${heightClass} flex-col border border-border bg-card text-card-foreground outline-none ${styles.panel}`}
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
              aria-label={closeLabel}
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
