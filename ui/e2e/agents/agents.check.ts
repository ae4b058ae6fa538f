// The check against the real agents (`make agents-check`, not part of `make test`): Claude
// Code, Codex and OpenCode, installed from npm, each run in a terminal of the real app under
// Xvfb, started from the agent picker, talking to the loopback model stand-in. Each gets
// three prompts typed into its terminal: one that writes a new file and edits an existing
// one, one whose shell command the agent asks permission for (answered with a key), and one
// answered with text only. Per response, the stand-in logs its real end; the page's state dot
// is sampled with whether the question is on the screen; the feed's items come from the
// activity document. The table of responses is printed (and written to
// KELVRA_AGENTS_REPORT when set); the check fails when a goal is missed.
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { APP_BINARY, startApp, waitFor, type AppSession } from '../harness';
import { makeFixture, Page, removeFixture, screenshot, type Fixture } from '../terminalSupport';
import { PROFILES, prepareAgentHome, type AgentId } from './profiles';
import { judge, table, type FeedItem, type ResponseFacts, type ResponseRow, type StateSample } from './report';
import { startStandin, type Standin } from './standin';

const AGENTS_BIN = process.env.KELVRA_AGENTS_BIN ?? '';
const AGENTS = (process.env.KELVRA_AGENTS ?? 'claude,codex,opencode').split(',').filter(Boolean) as AgentId[];
const APP_ID = 'com.kelvraworkspace.app';
const RUNS = process.env.KELVRA_AGENTS_RUNS ?? join(__dirname, '..', '..', '..', 'build', 'agents-check', 'runs');

interface PromptPlan {
  text: string;
  files: string[];
  asks: boolean;
}

/** The three prompts; the stand-in picks its scripted response by the words in each. */
const PROMPTS: PromptPlan[] = [
  { text: 'Create hello.py that prints a greeting and mention it in README.md', files: ['README.md', 'hello.py'], asks: false },
  { text: 'Run the cleanup command and keep its log', files: ['cleanup.log'], asks: true },
  { text: 'Explain how the project is organised', files: [], asks: false },
];

const rows: ResponseRow[] = [];

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Samples the pane's state dot and whether `question` is on the terminal's screen every
 * 50 ms in the page, keeping each change with its time.
 */
async function startSampler(page: Page, terminalId: string, question: RegExp): Promise<void> {
  await page.script(
    `const [id, source] = arguments;
     const question = new RegExp(source);
     const samples = [];
     let last = '';
     window.__agentsCheck = { samples };
     setInterval(() => {
       const dot = document.querySelector('[data-terminal-pane="' + id + '"] [data-pane-header] [data-agent-state]');
       const state = dot ? dot.dataset.agentState : 'none';
       const handle = window.__kelvraTerminals;
       const rows = handle?.geometry(id)?.rows ?? 40;
       const lines = (handle ? handle.bufferText(id) : '').split('\\n');
       const asked = question.test(lines.slice(-rows - 1).join('\\n'));
       const key = state + '|' + asked;
       if (key !== last) { samples.push({ t: Date.now(), state, question: asked }); last = key; }
     }, 50);`,
    [terminalId, question.source],
  );
}

const samplesOf = (page: Page) => page.script<StateSample[]>(`return window.__agentsCheck ? window.__agentsCheck.samples : []`);

/** What the terminal's screen shows now (its last rows). */
async function screenText(page: Page, terminalId: string): Promise<string> {
  return page.script<string>(
    `const h = window.__kelvraTerminals; if (!h) return '';
     const rows = h.geometry(arguments[0])?.rows ?? 40;
     return h.bufferText(arguments[0]).split('\\n').slice(-rows - 1).join('\\n');`,
    [terminalId],
  );
}

function feedItems(fixture: Fixture, terminalId: string): FeedItem[] {
  const file = join(fixture.dataHome, 'data', APP_ID, 'activity.json');
  if (!existsSync(file)) return [];
  const doc = JSON.parse(readFileSync(file, 'utf8')) as { items?: FeedItem[] };
  return (doc.items ?? []).filter((i) => i.sessionId === terminalId);
}

/**
 * Ends what the agents left running after the app closed their terminals: Codex starts an
 * app-server daemon in a session of its own, which outlives the terminal. Only processes
 * whose command line or environment names this run's own folder are ended, by id.
 */
function endLeftovers(folder: string): void {
  for (const name of readdirSync('/proc')) {
    const pid = Number(name);
    if (!Number.isInteger(pid) || pid === process.pid) continue;
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const environ = readFileSync(`/proc/${pid}/environ`, 'utf8');
      if (cmdline.includes(folder) || environ.includes(folder)) process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
}

async function runAgent(agent: AgentId, fixture: Fixture, standin: Standin): Promise<{ facts: ResponseFacts[]; failure: Error | null }> {
  const profile = PROFILES[agent];
  for (const exe of ['claude', 'codex', 'opencode']) symlinkSync(join(AGENTS_BIN, exe), join(fixture.bin, exe));
  const home = prepareAgentHome(
    agent,
    { home: join(fixture.dataHome, 'home'), config: join(fixture.dataHome, 'config'), data: join(fixture.dataHome, 'data'), project: fixture.project },
    standin.port,
  );
  let app: AppSession | undefined;
  try {
    app = await startApp({ dataHome: fixture.dataHome, env: { ...fixture.env, ...home.env } });
    await app.client.setWindowRect(0, 0, 1600, 1000);
    const page = new Page(app);
    await page.find(`//span[normalize-space()='${fixture.workspaceName}']`, 60_000);

    await page.openPicker();
    const card = page.card(agent);
    await page.find(`${card}//span[normalize-space()='Installed']`, 120_000);
    await page.click(`${card}//button[normalize-space()='Start']`);
    const id = await waitFor(
      () =>
        page.script<string>(
          `const pane = document.querySelector('[data-terminal-pane]');
           return pane && pane.querySelector('.xterm') ? pane.dataset.terminalPane : '';`,
        ),
      60_000,
      'the agent terminal',
    );
    await startSampler(page, id, profile.question);
    await waitFor(async () => profile.ready.test(await screenText(page, id)), 240_000, `${profile.label} ready for a prompt`).catch(async (e) => {
      throw new Error(`${String(e)}\n---- screen ----\n${await screenText(page, id)}`);
    });
    await sleep(2000);
    await screenshot(`agents-${agent}-ready`);
    await page.click(`//*[@id='terminal-${id}']`);

    const facts: ResponseFacts[] = [];
    let failure: Error | null = null;
    for (const [index, plan] of PROMPTS.entries()) {
      // The text first, Enter a moment later: Codex takes keys that arrive together with
      // an Enter as a paste, and the Enter as a new line in it.
      await page.typeInTerminal(id, plan.text);
      await sleep(2500);
      if (index === 0) await screenshot(`agents-${agent}-typed`);
      const sentAt = Date.now();
      await page.typeInTerminal(id, '\uE007');
      const fact: ResponseFacts = {
        agent,
        index,
        prompt: plan.text,
        expectedFiles: plan.files,
        asks: plan.asks,
        sentAt,
        windowEnd: Number.POSITIVE_INFINITY,
        realEnd: null,
        items: [],
        samples: [],
      };
      facts.push(fact);
      try {
        if (plan.asks) {
          await waitFor(async () => profile.question.test(await screenText(page, id)), 180_000, `${profile.label}'s permission question`);
          // The question stays on the screen for a while, as it would for a user reading it.
          await sleep(3000);
          await screenshot(`agents-${agent}-question`);
          await page.typeInTerminal(id, profile.allowKey);
        }
        const ended = () =>
          standin
            .entries()
            .filter((e) => e.event === 'end' && e.agent === agent && e.at >= sentAt && (e.prompt ?? '').includes(plan.text))
            .at(-1) ?? null;
        const end = await waitFor(async () => ended(), 240_000, `the stand-in's end of response ${index + 1}`);
        if (end === null) throw new Error('no end');
        fact.realEnd = end.at;
        // Late or repeated items count too: wait for the first finished item, or long after
        // the end when none comes, then a while longer.
        await waitFor(
          async () => feedItems(fixture, id).some((i) => i.kind === 'terminal-completed' && Date.parse(i.createdAt) >= sentAt) || Date.now() > end.at + 12_000,
          30_000,
          'a finished item or its time limit',
        );
        await sleep(4000);
      } catch (e) {
        // A response that never ends stops this agent's run; it is reported with the rest.
        await screenshot(`agents-${agent}-stuck`);
        failure = new Error(`${profile.label}, response ${index + 1}: ${String(e)}\n---- screen ----\n${await screenText(page, id)}`);
        break;
      }
    }
    await screenshot(`agents-${agent}-done`);
    const items = feedItems(fixture, id);
    const samples = await samplesOf(page);
    const judged = facts.map((f, i) => ({ ...f, windowEnd: facts[i + 1]?.sentAt ?? Number.POSITIVE_INFINITY, items, samples }));
    return { facts: judged, failure };
  } finally {
    await app?.stop();
  }
}

describe('the real agents in the app against the model stand-in', () => {
  afterAll(() => {
    if (rows.length === 0) return;
    const built = statSync(APP_BINARY).mtime.toISOString();
    const text = `App: ${APP_BINARY} (built ${built})\n\n${table(rows)}`;
    console.log(`\n${text}\n`);
    if (process.env.KELVRA_AGENTS_REPORT) writeFileSync(process.env.KELVRA_AGENTS_REPORT, `${text}\n`);
  });

  it.each(AGENTS)('%s: three responses, each reported once, in time, with its files', async (agent) => {
    expect(AGENTS_BIN, 'KELVRA_AGENTS_BIN names the folder of the installed agents').not.toBe('');
    // Codex's sandbox cannot write a project inside the temporary folder (TMPDIR, else
    // /tmp): it asks to retry without the sandbox. The run's folder (data, HOME, project)
    // is made under the build folder instead, with TMPDIR left as it was for the app and
    // the agents, and opened to others like any project folder.
    mkdirSync(RUNS, { recursive: true });
    const tmpdir = process.env.TMPDIR;
    process.env.TMPDIR = RUNS;
    const fixture = makeFixture(`agents-${agent}`, `${PROFILES[agent].label} Check`);
    if (tmpdir === undefined) delete process.env.TMPDIR;
    else process.env.TMPDIR = tmpdir;
    chmodSync(fixture.dataHome, 0o755);
    const standin = await startStandin(fixture.dataHome, fixture.project);
    let judged: ResponseRow[];
    let failure: Error | null;
    try {
      const run = await runAgent(agent, fixture, standin);
      judged = run.facts.map(judge);
      failure = run.failure;
      rows.push(...judged);
    } finally {
      standin.stop();
      endLeftovers(fixture.dataHome);
      if (!process.env.KELVRA_AGENTS_KEEP) removeFixture(fixture);
    }
    if (failure) throw failure;
    const missed = judged.filter((r) => !r.ok).map((r) => `response ${r.facts.index + 1}: ${JSON.stringify(r.goals)}`);
    expect(missed, `${PROFILES[agent].label}: goals missed\n${table(judged)}`).toEqual([]);
  });
});
