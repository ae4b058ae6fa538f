// The activity detection's part of the terminal view's hooks: every chunk of output passes
// the run bookkeeping, every parsed write has its screen judged (agent state, questions,
// the end of a response), a line ending in an agent terminal opens a run first, the
// agents' own events (their hooks) drive the same runs, and a removed terminal's
// bookkeeping is dropped.
import type { TerminalHooks } from '../terminal/hooks';
import { agentEvent, filterOutput, forgetTerminal, screenChanged, startAgentRun } from './agentRuns';

export function activityTerminalHooks(): Pick<
  TerminalHooks,
  'outputFilter' | 'runStart' | 'screenChanged' | 'terminalRemoved' | 'agentEvent'
> {
  return {
    outputFilter: filterOutput,
    agentEvent,
    runStart: startAgentRun,
    screenChanged,
    terminalRemoved: forgetTerminal,
  };
}
