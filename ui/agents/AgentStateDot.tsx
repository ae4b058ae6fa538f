// The dot that shows at a glance what an agent is doing, on pane title rows, tabs and
// workspace rows: working (pulsing green), waiting for the user after a finished response
// they have not looked at (blue), needs approval (orange, ringed: the most urgent), an
// agent waiting with nothing new (dim blue), idle shell (grey).
import type { TerminalAgentState } from '../stores/agentStateStore';

export type DotLook = 'approval' | 'unread' | 'working' | 'waiting' | 'idle';

/** How a terminal's (or a workspace's most urgent) state is drawn. */
export function dotLook(state: TerminalAgentState): DotLook {
  if (state.activity === 'waiting') return state.unread ? 'unread' : 'waiting';
  return state.activity;
}

const LOOKS: Record<DotLook, { className: string; label: string }> = {
  approval: { className: 'bg-orange-500 ring-2 ring-orange-500/40', label: 'Needs approval' },
  unread: { className: 'bg-sky-400', label: 'Waiting for you' },
  working: { className: 'animate-pulse bg-emerald-500', label: 'Working' },
  waiting: { className: 'bg-sky-400/40', label: 'Waiting' },
  idle: { className: 'bg-gray-500', label: 'Idle' },
};

export function dotLabel(look: DotLook): string {
  return LOOKS[look].label;
}

interface Props {
  state: TerminalAgentState;
  /** Tailwind size classes of the dot. */
  size?: string;
  /** The pane record's own status, kept on the dot for scripts that read it. */
  recordStatus?: string;
}

export function AgentStateDot({ state, size = 'h-2 w-2', recordStatus }: Props) {
  const look = dotLook(state);
  const { className, label } = LOOKS[look];
  return (
    <span
      role="img"
      aria-label={label}
      title={label}
      className={`${size} shrink-0 rounded-full ${className}`}
      data-agent-state={look}
      data-status={recordStatus}
    />
  );
}
