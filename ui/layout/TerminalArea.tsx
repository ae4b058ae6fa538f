// The terminal area's slot in the main window: the terminal view.
import { TerminalView } from '../terminal/TerminalView';

export function TerminalArea() {
  return <TerminalView />;
}
