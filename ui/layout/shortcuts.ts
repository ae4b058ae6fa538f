// Window-wide keyboard shortcuts: terminal font size, reload, and Escape for popovers.
import { useEffect } from 'react';
import { useTerminalFontStore } from '../stores/terminalFontStore';
import { useLayoutStore } from './layoutStore';

function isMacPlatform(): boolean {
  return typeof navigator !== 'undefined' && navigator.platform.toUpperCase().includes('MAC');
}

/**
 * Handles one key press; returns true when it was a shortcut. Keys are compared by the
 * character they produce, so Ctrl+Shift+R (which produces "R") does not reload.
 */
export function handleShortcut(e: KeyboardEvent, reload: () => void = () => window.location.reload()): boolean {
  const mod = e.ctrlKey || e.metaKey;
  const font = useTerminalFontStore.getState();
  if (mod && (e.key === '+' || e.key === '=')) {
    e.preventDefault();
    font.stepFontSize(1);
    return true;
  }
  if (mod && e.key === '-') {
    e.preventDefault();
    font.stepFontSize(-1);
    return true;
  }
  const reloadMod = isMacPlatform() ? e.metaKey : e.ctrlKey;
  if (reloadMod && e.key === 'r') {
    e.preventDefault();
    reload();
    return true;
  }
  if (e.key === 'Escape') {
    const layout = useLayoutStore.getState();
    if (layout.openPanel === 'promptLibrary' || layout.openPanel === 'skills') {
      layout.closePanel(layout.openPanel);
      return true;
    }
  }
  return false;
}

export function useWindowShortcuts(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      handleShortcut(e);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
