// How each real agent is set up to run offline against the model stand-in: the files that
// go into its private HOME (never the user's), the environment of the app and so of its
// terminals, the text that shows it is ready for a prompt, the text of its permission
// question and the key that answers it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export type AgentId = 'claude' | 'codex' | 'opencode';

export interface AgentProfile {
  id: AgentId;
  label: string;
  /** Shown once the agent waits for its first prompt. */
  ready: RegExp;
  /** Shown while the agent's permission question is on the screen. */
  question: RegExp;
  /** The key that answers the question with "yes, once" (a WebDriver key value). */
  allowKey: string;
  /** The agent's own version line, from `<executable> --version`. */
  version: RegExp;
}

const ENTER = '\uE007';

export const PROFILES: Record<AgentId, AgentProfile> = {
  claude: {
    id: 'claude',
    label: 'Claude Code',
    ready: /accept edits on/,
    question: /Do you want to proceed\?/,
    allowKey: ENTER,
    version: /^2\.1\.351 /,
  },
  codex: {
    id: 'codex',
    label: 'Codex',
    ready: /Ask Codex to do anything|\? for shortcuts/,
    question: /Would you like to run the following command\?/,
    allowKey: 'y',
    version: /^codex-cli 0\.177\.3/,
  },
  opencode: {
    id: 'opencode',
    label: 'OpenCode',
    ready: /Ask anything/,
    question: /Permission required/,
    allowKey: ENTER,
    version: /^1\.19\.5/,
  },
};

export const API_KEY = 'sk-ant-standin-00000000000000000000000000';

export interface AgentHome {
  /** Environment for the app, inherited by its terminals and so by the agents. */
  env: Record<string, string>;
}

/**
 * Writes the agent's settings into the fixture's private HOME and config folders and returns
 * the environment that points the agent at the stand-in on `port`:
 * - Claude Code: onboarding done, the API key approved, the project trusted, and the
 *   permission mode "accept edits" (its default, "auto", has a server-side classifier judge
 *   each tool call, which a stand-in cannot stand in for; in "accept edits" file edits go
 *   through and other shell commands ask, as they do in "auto" when judged risky);
 * - Codex: a model provider on the stand-in's Responses API with its key taken from the
 *   environment, the project trusted, in a CODEX_HOME of its own;
 * - OpenCode: a provider using its bundled Anthropic client with the stand-in as base URL,
 *   model list fetching and updates off, and npm pointed at the stand-in, which answers
 *   "not found" at once (OpenCode installs its plugin package into its config folder at
 *   every start and waits for the attempt).
 */
export function prepareAgentHome(agent: AgentId, dirs: { home: string; config: string; data: string; project: string }, port: number): AgentHome {
  const base = `http://127.0.0.1:${port}`;
  const common = {
    DISABLE_AUTOUPDATER: '1',
    DISABLE_TELEMETRY: '1',
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  };
  switch (agent) {
    case 'claude': {
      mkdirSync(join(dirs.home, '.claude'), { recursive: true });
      writeFileSync(
        join(dirs.home, '.claude.json'),
        JSON.stringify({
          hasCompletedOnboarding: true,
          theme: 'dark',
          numStartups: 1,
          customApiKeyResponses: { approved: [API_KEY.slice(-20)], rejected: [] },
          projects: { [dirs.project]: { hasTrustDialogAccepted: true, hasCompletedProjectOnboarding: true, allowedTools: [] } },
        }),
      );
      writeFileSync(join(dirs.home, '.claude', 'settings.json'), JSON.stringify({ permissions: { defaultMode: 'acceptEdits' } }));
      return { env: { ...common, ANTHROPIC_BASE_URL: base, ANTHROPIC_API_KEY: API_KEY } };
    }
    case 'codex': {
      const codexHome = join(dirs.home, '.codex');
      mkdirSync(codexHome, { recursive: true });
      writeFileSync(
        join(codexHome, 'config.toml'),
        [
          'model = "gpt-standin"',
          'model_provider = "standin"',
          '[model_providers.standin]',
          'name = "Stand-in"',
          `base_url = "${base}/v1"`,
          'env_key = "STANDIN_API_KEY"',
          'wire_api = "responses"',
          `[projects.${JSON.stringify(dirs.project)}]`,
          'trust_level = "trusted"',
          '',
        ].join('\n'),
      );
      return { env: { ...common, CODEX_HOME: codexHome, STANDIN_API_KEY: API_KEY } };
    }
    case 'opencode': {
      const folder = join(dirs.config, 'opencode');
      mkdirSync(folder, { recursive: true });
      writeFileSync(
        join(folder, 'opencode.json'),
        JSON.stringify(
          {
            $schema: 'https://opencode.ai/config.json',
            model: 'standin/standin-model',
            small_model: 'standin/standin-model',
            autoupdate: false,
            share: 'disabled',
            provider: {
              standin: {
                npm: '@ai-sdk/anthropic',
                name: 'Stand-in',
                options: { baseURL: `${base}/v1`, apiKey: API_KEY },
                models: { 'standin-model': { name: 'Stand-in model', tool_call: true, limit: { context: 200000, output: 32000 } } },
              },
            },
          },
          null,
          2,
        ),
      );
      return {
        env: {
          ...common,
          OPENCODE_DISABLE_MODELS_FETCH: '1',
          OPENCODE_DISABLE_AUTOUPDATE: '1',
          npm_config_registry: `${base}/npm/`,
        },
      };
    }
  }
}
