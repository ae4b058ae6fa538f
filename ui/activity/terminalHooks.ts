// The activity detection's part of the terminal view's hooks: every chunk of output passes
// the run bookkeeping, a line ending in an agent terminal opens a run first, and a removed
// terminal's bookkeeping is dropped.
import type { TerminalHooks } from '../terminal/hooks';
import { filterOutput, forgetTerminal, startAgentRun } from './agentRuns';

export function activityTerminalHooks(): Pick<TerminalHooks, 'outputFilter' | 'runStart' | 'terminalRemoved'> {
  return {
    outputFilter: filterOutput,
    runStart: startAgentRun,
    terminalRemoved: forgetTerminal,
  };
}
