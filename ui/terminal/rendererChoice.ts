// Which renderer visible terminals draw with. WebGL is used where the webview has a GPU;
// on a software rasteriser it costs more processor time than xterm.js's own renderer on
// every frame (measured: four idle terminals 25-30% of a core against 4-7%). The backend
// decides (its answer honours KELVRA_TERMINAL_RENDERER); `localStorage.kelvra_terminal_renderer`
// ('webgl' or 'dom') overrides it for one data folder (tests, benchmarks).
import { graphicsInfo } from '../lib/graphics';

export const RENDERER_OVERRIDE_KEY = 'kelvra_terminal_renderer';

export type TerminalRenderer = 'webgl' | 'dom';

function override(): TerminalRenderer | null {
  try {
    const value = typeof localStorage === 'undefined' ? null : localStorage.getItem(RENDERER_OVERRIDE_KEY);
    return value === 'webgl' || value === 'dom' ? value : null;
  } catch {
    return null;
  }
}

/** The decision for this page load, made once; the override wins over the probe. */
export async function chooseRenderer(
  probe: () => Promise<{ terminalRenderer: TerminalRenderer }>,
): Promise<TerminalRenderer> {
  const forced = override();
  if (forced) return forced;
  try {
    return (await probe()).terminalRenderer === 'dom' ? 'dom' : 'webgl';
  } catch {
    // Without an answer, keep WebGL: a failing context still falls back by itself.
    return 'webgl';
  }
}

let decided: TerminalRenderer | null = null;
let pending: Promise<TerminalRenderer> | null = null;

/** Starts (once) and returns the decision of this page load. */
export function decideRenderer(): Promise<TerminalRenderer> {
  pending ??= chooseRenderer(graphicsInfo).then((r) => (decided = r));
  return pending;
}

/** The decision if it has been made, else null (no WebGL is attached before it is). */
export function currentRenderer(): TerminalRenderer | null {
  return decided;
}
