// Wires agent recognition and agent runs into the terminal view.
import { installAgentTerminalHooks } from '../agents/terminalHooks';
import { installTerminalHooks } from '../terminal/hooks';
import { filterOutput, forgetTerminal, startAgentRun } from './agentRuns';

export function installActivityTerminalHooks(): void {
  installAgentTerminalHooks();
  installTerminalHooks({
    outputFilter: filterOutput,
    runStart: startAgentRun,
    terminalRemoved: forgetTerminal,
  });
}
