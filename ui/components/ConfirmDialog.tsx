// The dialog of the open confirm question (confirmStore): the question, "Cancel" and the
// yes button. Escape, the backdrop and "Cancel" decline.
import { useConfirmStore } from './confirmStore';
import { Modal } from './Modal';

export function ConfirmDialog() {
  const request = useConfirmStore((s) => s.request);
  if (!request) return null;
  const answer = useConfirmStore.getState().answer;
  return (
    <Modal title={request.title} onClose={() => answer(false)} widthClass="max-w-md" backdropTestId="confirm-backdrop">
      <div className="flex flex-col gap-4 p-4 text-sm">
        <p className="whitespace-pre-line">{request.message}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className="rounded-md border border-border px-3 py-1.5 hover:bg-accent" onClick={() => answer(false)}>
            Cancel
          </button>
          <button
            type="button"
            className="rounded-md bg-red-700 px-3 py-1.5 text-white hover:bg-red-800"
            onClick={() => answer(true)}
          >
            {request.confirmLabel}
          </button>
        </div>
      </div>
    </Modal>
  );
}
