// The main window's composition root: every piece of the page that works with another
// is wired here, once, at start-up. Nothing is installed into a module when it is
// imported.
//
// - the terminal registry gets its hooks from the agent catalog (known agents, resume
//   commands, labels) and the activity detection (output filter, run start, removal);
// - the terminals' font size follows the settings;
// - finished runs notify the desktop while the window is in the background, and refresh
//   the repository status of their terminal's folder;
// - the review panel loads what it shows when it opens, when the project changes, when
//   a feed item asks for a file, and again when the repository status is refreshed;
// - a view driven by automation gets the terminals' automation handle.
import { startDesktopNotifications } from '../activity/notifications';
import { activityTerminalHooks } from '../activity/terminalHooks';
import { agentTerminalHooks } from '../agents/terminalHooks';
import { startReviewPanel } from '../review/reviewController';
import { refreshAfterRunCompletions } from '../stores/repositoryStore';
import { followDefaultFontSize } from '../stores/terminalFontStore';
import { automationRequested, installAutomationHandle } from '../terminal/automation';
import { plainTerminalHooks, type TerminalHooks } from '../terminal/hooks';
import { TerminalRegistry } from '../terminal/registry';

export interface MainWindow {
  terminals: TerminalRegistry;
  /** Starts the window-wide services; returns the function that stops them again. */
  start(): () => void;
}

export function composeMainWindow(): MainWindow {
  const hooks: TerminalHooks = { ...plainTerminalHooks, ...agentTerminalHooks(), ...activityTerminalHooks() };
  const terminals = new TerminalRegistry(hooks);
  return {
    terminals,
    start() {
      const stops = [followDefaultFontSize(), startDesktopNotifications(), refreshAfterRunCompletions(), startReviewPanel()];
      if (automationRequested()) stops.push(installAutomationHandle(terminals));
      return () => {
        for (const stop of stops.reverse()) stop();
      };
    },
  };
}
