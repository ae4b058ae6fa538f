// What the backend found out about the webview's graphics (`graphics_info`), asked once per
// page load and shared by everything that depends on it: the terminals' renderer and the
// dialogs' backdrop, whose blur costs a software rasteriser most of a second per dialog.
import { useEffect, useState } from 'react';
import { invoke, isDesktop } from '../bridge/ipc';
import type { GraphicsInfo } from '../bridge/types';

let asked: Promise<GraphicsInfo> | null = null;
let known: GraphicsInfo | null = null;

/** The graphics facts of this page load (asked on first use). */
export function graphicsInfo(): Promise<GraphicsInfo> {
  asked ??= (
    isDesktop()
      ? invoke('graphics_info')
      : Promise.resolve<GraphicsInfo>({ renderer: null, software: false, compositing: true, terminalRenderer: 'webgl' })
  ).then((info) => (known = info));
  return asked;
}

/**
 * Whether effects that only a GPU draws cheaply (backdrop blur) may be used. False until
 * the answer is known and on a software renderer; a failed question counts as software.
 */
export function useGpuEffects(): boolean {
  const [gpu, setGpu] = useState(() => known !== null && !known.software);
  useEffect(() => {
    let current = true;
    graphicsInfo().then(
      (info) => current && setGpu(!info.software),
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);
  return gpu;
}
