// The goals of the agents check, judged per response, and the table that shows them.
//
// A response is one prompt sent to one agent. Its facts: when the prompt was sent (Enter),
// when the stand-in really ended it (the last event of its final message written), the
// feed's items for the agent's terminal from that prompt until the next, and the agent
// states the pane showed meanwhile, sampled in the page with whether the agent's permission
// question was on the screen.

/** A feed item as the activity document stores it. */
export interface FeedItem {
  id: string;
  kind: string;
  sessionId?: string;
  relativePath?: string;
  createdAt: string;
}

/** One sample of the pane's state dot (only changes are kept). */
export interface StateSample {
  t: number;
  state: string;
  question: boolean;
}

export interface ResponseFacts {
  agent: string;
  index: number;
  prompt: string;
  /** The files the response creates or changes, relative to the project. */
  expectedFiles: string[];
  /** The response asks for permission on the way. */
  asks: boolean;
  sentAt: number;
  /** Until when items and samples count for this response (the next prompt, or the end). */
  windowEnd: number;
  /** The stand-in's real end of the response, or null when it never ended. */
  realEnd: number | null;
  items: FeedItem[];
  samples: StateSample[];
}

export const MAX_DELAY_MS = 1500;

export interface Goals {
  oneItem: boolean;
  inTime: boolean;
  files: boolean;
  /** Null when the response asks nothing. */
  approvalShown: boolean | null;
  quietWhileStreaming: boolean;
}

export interface ResponseRow {
  facts: ResponseFacts;
  finishedItems: FeedItem[];
  reportedAt: number | null;
  delayMs: number | null;
  files: string[];
  states: string[];
  goals: Goals;
  ok: boolean;
}

const at = (item: FeedItem) => Date.parse(item.createdAt);
const FILE_KINDS = new Set(['file-generated', 'file-modified']);

/** The distinct states in the order they were shown ("working", "approval", …). */
export function stateSequence(samples: StateSample[]): string[] {
  const out: string[] = [];
  for (const s of samples) if (out.at(-1) !== s.state) out.push(s.state);
  return out;
}

export function judge(facts: ResponseFacts): ResponseRow {
  const inWindow = facts.items.filter((i) => at(i) >= facts.sentAt && at(i) < facts.windowEnd);
  const finishedItems = inWindow.filter((i) => i.kind === 'terminal-completed');
  const files = [...new Set(inWindow.filter((i) => FILE_KINDS.has(i.kind)).map((i) => i.relativePath ?? '?'))].sort();
  const first = finishedItems.length ? Math.min(...finishedItems.map(at)) : null;
  const delayMs = first !== null && facts.realEnd !== null ? first - facts.realEnd : null;
  const samples = facts.samples.filter((s) => s.t >= facts.sentAt && s.t < facts.windowEnd);
  const early = facts.realEnd === null ? inWindow : inWindow.filter((i) => i.kind !== 'needs-approval' && at(i) < facts.realEnd!);
  const goals: Goals = {
    oneItem: finishedItems.length === 1,
    inTime: delayMs !== null && delayMs >= 0 && delayMs <= MAX_DELAY_MS,
    files: JSON.stringify(files) === JSON.stringify([...facts.expectedFiles].sort()),
    approvalShown: facts.asks ? samples.some((s) => s.question && s.state === 'approval') : null,
    quietWhileStreaming: facts.realEnd !== null && early.length === 0,
  };
  const ok = goals.oneItem && goals.inTime && goals.files && goals.approvalShown !== false && goals.quietWhileStreaming;
  return { facts, finishedItems, reportedAt: first, delayMs, files, states: stateSequence(samples), goals, ok };
}

function clock(ms: number | null): string {
  if (ms === null) return '-';
  const d = new Date(ms);
  const pad = (n: number, w = 2) => String(n).padStart(w, '0');
  return `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}.${pad(d.getUTCMilliseconds(), 3)}`;
}

const mark = (v: boolean | null) => (v === null ? 'n/a' : v ? 'yes' : 'NO');

/** The table, one row per response, in Markdown (readable as plain text too). */
export function table(rows: ResponseRow[]): string {
  const head = [
    'agent',
    '#',
    'prompt',
    'real end (UTC)',
    'feed reported',
    'delay',
    'finished items',
    'files listed',
    'states seen',
    'one item',
    `within ${MAX_DELAY_MS / 1000} s`,
    'right files',
    'needs approval shown',
    'no item while streaming',
  ];
  const body = rows.map((r) => [
    r.facts.agent,
    String(r.facts.index + 1),
    r.facts.prompt.length > 36 ? `${r.facts.prompt.slice(0, 35)}…` : r.facts.prompt,
    clock(r.facts.realEnd),
    clock(r.reportedAt),
    r.delayMs === null ? '-' : `${(r.delayMs / 1000).toFixed(2)} s`,
    String(r.finishedItems.length),
    r.files.join(', ') || '(none)',
    r.states.join(' → ') || '-',
    mark(r.goals.oneItem),
    mark(r.goals.inTime),
    mark(r.goals.files),
    mark(r.goals.approvalShown),
    mark(r.goals.quietWhileStreaming),
  ]);
  const widths = head.map((h, i) => Math.max(h.length, ...body.map((b) => b[i].length)));
  const line = (cells: string[]) => `| ${cells.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
  return [line(head), line(widths.map((w) => '-'.repeat(w))), ...body.map(line)].join('\n');
}
