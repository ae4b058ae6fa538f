// The app's windows as the page reaches them: a handle per window label with the window
// operations, and the application version. Positions and sizes read back are physical
// pixels; the ones set say whether they are physical or logical.
import { type EventMap, type EventName, emit } from './events';
import { invoke } from './ipc';

/** The labels of the backend's window table. */
export const WINDOW_LABELS = ['main', 'pet'] as const;
export type WindowLabel = (typeof WINDOW_LABELS)[number];

export type PixelUnit = 'physical' | 'logical';

export interface WindowPosition {
  x: number;
  y: number;
}

export interface WindowSize {
  width: number;
  height: number;
}

/** One window, addressed by its label. Each call rejects with "<label> window not found" once it is gone. */
export class AppWindow {
  constructor(readonly label: WindowLabel) {}

  show(): Promise<null> {
    return invoke('window_show', { label: this.label });
  }

  hide(): Promise<null> {
    return invoke('window_hide', { label: this.label });
  }

  /** Moves the window's top-left corner. */
  setPosition(position: WindowPosition, unit: PixelUnit): Promise<null> {
    return invoke('window_set_position', { label: this.label, ...position, logical: unit === 'logical' });
  }

  /** The top-left corner of the window frame, physical pixels. */
  outerPosition(): Promise<WindowPosition> {
    return invoke('window_outer_position', { label: this.label });
  }

  /** The size of the page area, physical pixels. */
  innerSize(): Promise<WindowSize> {
    return invoke('window_inner_size', { label: this.label });
  }

  /** Physical pixels per logical pixel. */
  scaleFactor(): Promise<number> {
    return invoke('window_scale_factor', { label: this.label });
  }

  /** Sets the size of the page area; a window that is not resizable keeps exactly this size. */
  setSize(size: WindowSize, unit: PixelUnit): Promise<null> {
    return invoke('window_set_size', { label: this.label, ...size, logical: unit === 'logical' });
  }

  /** Bounds for the size of the page area (null: unbounded); the current size is brought inside them. */
  setSizeLimits(min: WindowSize | null, max: WindowSize | null, unit: PixelUnit): Promise<null> {
    return invoke('window_set_size_limits', {
      label: this.label,
      minWidth: min?.width ?? null,
      minHeight: min?.height ?? null,
      maxWidth: max?.width ?? null,
      maxHeight: max?.height ?? null,
      logical: unit === 'logical',
    });
  }

  setFocusable(focusable: boolean): Promise<null> {
    return invoke('window_set_focusable', { label: this.label, focusable });
  }

  setAllWorkspaces(allWorkspaces: boolean): Promise<null> {
    return invoke('window_set_all_workspaces', { label: this.label, allWorkspaces });
  }

  setAlwaysOnTop(alwaysOnTop: boolean): Promise<null> {
    return invoke('window_set_always_on_top', { label: this.label, alwaysOnTop });
  }

  /** Sends an event to this window's page only. */
  emit<E extends EventName>(event: E, payload: EventMap[E]): Promise<void> {
    return emit(event, payload, this.label);
  }
}

/** The window labelled `label`, or null when it does not exist (it could not be created). */
export async function findWindow(label: WindowLabel): Promise<AppWindow | null> {
  return (await invoke('window_exists', { label })) ? new AppWindow(label) : null;
}

/** The application's version, e.g. "1.0.1". */
export function appVersion(): Promise<string> {
  return invoke('app_version');
}
