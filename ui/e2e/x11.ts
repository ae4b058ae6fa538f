// What the X server says about the app's windows, and real keyboard input to them, for
// checks that must not take the app's own word for it.
import { execFileSync } from 'node:child_process';

export interface XWindow {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  viewable: boolean;
}

function run(program: string, args: string[]): string {
  return execFileSync(program, args, { encoding: 'utf8' });
}

/** Geometry and map state of one X window. */
export function xWindow(id: string): XWindow {
  const info = run('xwininfo', ['-id', id]);
  const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return {
    id,
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    viewable: /Map State:\s+IsViewable/.test(info),
  };
}

/** The top-level windows whose WM_WINDOW_ROLE is `role` (the app sets it to the window's label). */
export function xWindowsWithRole(role: string): XWindow[] {
  const ids = [...run('xwininfo', ['-root', '-children']).matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => m[1]);
  return ids
    .filter((id) => {
      try {
        return run('xprop', ['-id', id, 'WM_WINDOW_ROLE']).includes(`= "${role}"`);
      } catch {
        return false; // gone meanwhile
      }
    })
    .map(xWindow);
}

/** Runs xdotool (real input through the XTEST extension). */
export function xdotool(...args: string[]): string {
  return run('xdotool', args).trim();
}
