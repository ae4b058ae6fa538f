// The agent catalog: every agent a terminal can run, with the command lines that start,
// resume and install it. Identifiers, labels, executables, descriptions and install lines
// come from resources/agents.json, the one file the backend reads too; the command-line
// builders live here because only the page types command lines into terminals.
import catalogFile from '../../resources/agents.json';

export interface AgentDescriptor {
  readonly id: string;
  readonly label: string;
  /** Program probed for detection; empty for the plain shell. */
  readonly executable: string;
  readonly description: string;
  /** Shell command line that installs the agent globally, when there is one. */
  readonly installCommand?: string;
  readonly startCommand: (path?: string) => string;
  readonly resumeLatestCommand?: (path?: string) => string;
  readonly resumeSessionCommand?: (sessionId: string, path?: string) => string;
  readonly supportsAutoResume: boolean;
}

interface CatalogFileAgent {
  id: string;
  label: string;
  executable: string;
  description: string;
  installCommand: string | null;
  supportsAutoResume: boolean;
}

interface CatalogFile {
  settings: Record<string, string>;
  defaultAgentId: string;
  agents: CatalogFileAgent[];
}

/**
 * POSIX single quotes: the value becomes one shell word whatever it holds. A single quote
 * inside closes the quoted text, adds a quote inside double quotes and reopens.
 */
export function shellQuote(value: string): string {
  return `'${value.replaceAll("'", `'"'"'`)}'`;
}

/** `line` followed by one blank and the quoted path, when a path is given. */
function withPath(line: string, path?: string): string {
  return path ? `${line} ${shellQuote(path)}` : line;
}

interface Builders {
  start: (path?: string) => string;
  resumeLatest?: (path?: string) => string;
  resumeSession?: (sessionId: string, path?: string) => string;
}

// Only OpenCode takes the project path; every other agent works in the shell's directory.
const BUILDERS: Record<string, Builders> = {
  opencode: {
    start: (path) => withPath('opencode', path),
    resumeLatest: (path) => withPath('opencode --continue', path),
    resumeSession: (id, path) => withPath(`opencode --session ${shellQuote(id)}`, path),
  },
  claude: {
    start: () => 'claude',
    resumeLatest: () => 'claude --continue',
    resumeSession: (id) => `claude --resume ${shellQuote(id)}`,
  },
  codex: {
    start: () => 'codex',
    resumeLatest: () => 'codex resume --last',
    resumeSession: (id) => `codex resume ${shellQuote(id)}`,
  },
  gemini: {
    start: () => 'gemini',
    resumeLatest: () => 'gemini --resume latest',
    resumeSession: (id) => `gemini --resume ${shellQuote(id)}`,
  },
  'cursor-agent': {
    start: () => 'cursor-agent',
    resumeLatest: () => 'cursor-agent --continue',
    resumeSession: (id) => `cursor-agent --resume ${shellQuote(id)}`,
  },
  agy: {
    start: () => 'agy',
    resumeLatest: () => 'agy --continue',
    resumeSession: (id) => `agy --conversation ${shellQuote(id)}`,
  },
  amp: { start: () => 'amp' },
  shell: { start: () => '' },
};

/** The agents that have command-line builders here (the catalog file must list exactly these). */
export const BUILDER_IDS: readonly string[] = Object.keys(BUILDERS);

/**
 * Replaces every {name} in an install line by the catalog setting of that name (the Cursor
 * Agent install-script address is one). The backend expands the same lines the same way.
 */
export function expandSettings(line: string, settings: Record<string, string>): string {
  return line.replace(/\{([^}]*)\}/g, (_whole, name: string) => {
    const value = settings[name];
    if (value === undefined) throw new Error(`Unknown catalog setting: ${name}`);
    return value;
  });
}

function buildCatalog(file: CatalogFile): AgentDescriptor[] {
  return file.agents.map((a) => {
    const b = BUILDERS[a.id] ?? { start: () => a.executable };
    return Object.freeze({
      id: a.id,
      label: a.label,
      executable: a.executable,
      description: a.description,
      installCommand: a.installCommand === null ? undefined : expandSettings(a.installCommand, file.settings),
      startCommand: b.start,
      resumeLatestCommand: b.resumeLatest,
      resumeSessionCommand: b.resumeSession,
      supportsAutoResume: a.supportsAutoResume,
    });
  });
}

const file = catalogFile as CatalogFile;

/** Every descriptor, in catalog order. */
export const AGENTS: readonly AgentDescriptor[] = Object.freeze(buildCatalog(file));

export const DEFAULT_AGENT_ID: string = file.defaultAgentId;

export const SHELL_AGENT_ID = 'shell';

/** The descriptor of `id`, or nothing. */
export function findAgent(id: string | null | undefined): AgentDescriptor | undefined {
  return id ? AGENTS.find((a) => a.id === id) : undefined;
}

/** The default agent first, then the others in catalog order (the picker's order). */
export function pickerOrder(): AgentDescriptor[] {
  const first = AGENTS.filter((a) => a.id === DEFAULT_AGENT_ID);
  return [...first, ...AGENTS.filter((a) => a.id !== DEFAULT_AGENT_ID)];
}

/** The agents that can be detected (all but the plain shell). */
export function detectableAgents(): AgentDescriptor[] {
  return AGENTS.filter((a) => a.executable !== '');
}

/** The display name of an agent id: its label, else the id itself, else "Agent". */
export function agentLabel(id: string | null | undefined): string {
  return findAgent(id)?.label ?? (id || 'Agent');
}
