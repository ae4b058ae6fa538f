import { afterEach, describe, expect, it } from 'vitest';
import { onKeyboardHome, returnKeyboard } from './keyboardHome';

afterEach(() => document.body.replaceChildren());

function element(html: string, selector: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  document.body.appendChild(box);
  return box.querySelector<HTMLElement>(selector)!;
}

describe('the keyboard after a dialog closed', () => {
  it.each([
    ['a text field that had it gets it back', '<input id="x">', true, 'x'],
    ["a terminal's input that had it gets it back", '<textarea id="x" class="xterm-helper-textarea"></textarea>', true, 'x'],
    ['a button of the dialog it was opened from gets it back', '<div role="dialog"><button id="x">Clear</button></div>', true, 'x'],
    ['a button that opened the dialog: the home takes it', '<button id="x">+</button>', true, 'home'],
    ['a button, and no home to take it: back to the button', '<button id="x">+</button>', false, 'x'],
  ] as const)('%s', (_name, html, homeTakes, expected) => {
    const home = element('<textarea id="home"></textarea>', '#home');
    const stop = onKeyboardHome(() => {
      if (homeTakes) home.focus();
      return homeTakes;
    });
    const before = element(html, '#x');
    document.body.focus();
    returnKeyboard(before);
    stop();
    expect(document.activeElement?.id).toBe(expected);
  });

  it('an element that is gone is not focused; the home is asked', () => {
    const gone = element('<button id="x">Start</button>', '#x');
    gone.remove();
    let asked = 0;
    const stop = onKeyboardHome(() => {
      asked++;
      return false;
    });
    returnKeyboard(gone);
    returnKeyboard(null);
    stop();
    expect(asked).toBe(2);
    expect(document.activeElement).toBe(document.body);
  });
});
