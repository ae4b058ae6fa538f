// Whether the OpenSpec tool is installed, asked each time the sidebar becomes visible.
import { useEffect } from 'react';
import { create } from 'zustand';
import { invoke } from '../bridge/ipc';
import { whenIdle } from '../layout/timing';

export const useOpenSpecStatus = create<{ installed: boolean }>()(() => ({ installed: false }));

/** Asks `openspec_version` at the next idle moment after `visible` turns true. */
export function useOpenSpecCheck(visible: boolean): void {
  useEffect(() => {
    if (!visible) return;
    let current = true;
    const cancel = whenIdle(
      () => {
        invoke('openspec_version').then(
          (version) => current && useOpenSpecStatus.setState({ installed: !!version }),
          () => current && useOpenSpecStatus.setState({ installed: false }),
        );
      },
      2000,
      300,
    );
    return () => {
      current = false;
      cancel();
    };
  }, [visible]);
}
