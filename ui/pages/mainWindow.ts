// The main window's composition root: every piece of the page that works with another
// is wired here, once, at start-up. Nothing is installed into a module when it is
// imported.
//
// - the terminal registry gets its hooks from the agent catalog (known agents, resume
//   commands, labels) and the activity detection (output filter, run start, removal);
// - the terminals' font size follows the settings; the active terminal follows the
//   active workspace;
// - finished runs and agents' questions notify the desktop while the window is in the
//   background; finished runs refresh the repository status of their terminal's folder;
// - the sidebar's source tree is read again after runs of its project, newer repository
//   statuses of its root and the window's focus;
// - a terminal's agent state follows the program in its foreground;
// - a terminal's finished response is read once the user focuses it; a deleted
//   workspace's feed items are read;
// - the review panel loads what it shows when it opens, when the project changes, when
//   a feed item asks for a file, and again when the repository status is refreshed;
// - the Git Lens panel starts afresh each time it opens and when the project changes;
// - a view driven by automation gets the terminals', the Git Lens panel's and the conflict
//   dialog's automation handles.
import { followForeground, followTerminalFocus } from '../activity/agentRuns';
import { startDesktopNotifications } from '../activity/notifications';
import { markReadWhenWorkspaceDeleted } from '../activity/openItem';
import { activityTerminalHooks } from '../activity/terminalHooks';
import { agentTerminalHooks } from '../agents/terminalHooks';
import { installGitLensAutomation } from '../gitlens/automation';
import { installConflictAutomationHandle } from '../gitlens/conflict/conflictAutomation';
import { startGitLensPanel } from '../gitlens/gitLensController';
import { startSourceTreeRefresh } from '../layout/sourceTreeRefresh';
import { startReviewPanel } from '../review/reviewController';
import { followActiveWorkspace } from '../stores/activeTerminal';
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
      const stops = [
        followDefaultFontSize(),
        followActiveWorkspace(),
        startDesktopNotifications(),
        refreshAfterRunCompletions(),
        startSourceTreeRefresh(),
        followTerminalFocus(),
        followForeground(),
        markReadWhenWorkspaceDeleted(),
        startReviewPanel(),
        startGitLensPanel(),
      ];
      if (automationRequested()) {
        stops.push(installAutomationHandle(terminals), installGitLensAutomation(), installConflictAutomationHandle());
      }
      return () => {
        for (const stop of stops.reverse()) stop();
      };
    },
  };
}
