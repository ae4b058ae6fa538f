// A vertical drag handle with a grip of nine dots, for panel widths.
import { useRef, useState } from 'react';

interface ResizeHandleProps {
  /** Called when the button is pressed on the handle. */
  onStart?(): void;
  /** Called during a drag with the pointer's horizontal movement since the press. */
  onDrag(dx: number): void;
  /** Called when the button is released. */
  onEnd?(): void;
  title?: string;
  className?: string;
}

export function ResizeHandle({ onStart, onDrag, onEnd, title, className = '' }: ResizeHandleProps) {
  const [dragging, setDragging] = useState(false);
  const startX = useRef(0);

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      title={title}
      className={`group absolute top-0 z-10 flex h-full w-2 cursor-col-resize touch-none items-center justify-center ${
        dragging ? 'bg-blue-500/20' : 'hover:bg-accent/60'
      } ${className}`}
      onPointerDown={(e) => {
        e.preventDefault();
        startX.current = e.clientX;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        setDragging(true);
        onStart?.();
      }}
      onPointerMove={(e) => {
        if (dragging) onDrag(e.clientX - startX.current);
      }}
      onPointerUp={(e) => {
        if (!dragging) return;
        e.currentTarget.releasePointerCapture?.(e.pointerId);
        setDragging(false);
        onEnd?.();
      }}
    >
      <div className={`grid grid-cols-1 gap-0.5 ${dragging ? 'opacity-100' : 'opacity-40 group-hover:opacity-80'}`}>
        {Array.from({ length: 9 }, (_, i) => (
          <span key={i} className="h-0.5 w-0.5 rounded-full bg-muted-foreground" />
        ))}
      </div>
    </div>
  );
}
