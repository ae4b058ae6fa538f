import { afterEach, describe, expect, it } from 'vitest';
import { judgeScreen, promptOnScreen, statusLines, cuesOf, type CueVerdict } from './cues';
import { HeadlessTerminal } from './recordings/replay.testutil';

const RULE = '─'.repeat(40);

/** A screen from its rows (blank rows above, as on a real 40-row screen). */
function screen(rows: string[], title = '') {
  return { lines: [...Array(40 - rows.length).fill(''), ...rows], title };
}

describe('cue table: what a screen says', () => {
  // agent, rows at the bottom of the screen, title, verdict
  const cases: [string, string, string[], string, CueVerdict][] = [
    ['claude idle footer', 'claude', [RULE, '❯ ', RULE, '  ⏸ manual mode on · ? for shortcuts'], '', 'waiting'],
    ['claude spinner with elapsed time', 'claude', ['✢ Catapulting… (4s · ↓ 2 tokens)', RULE, '❯ ', RULE, '  ⏵⏵ auto mode on (shift+tab to cycle)'], '', 'busy'],
    ['claude busy footer outranks its idle hints', 'claude', ['● Hello', RULE, '❯ ', RULE, '  ⏵⏵ auto mode on (shift+tab to cycle) · esc to interrupt'], '', 'busy'],
    ['claude retrying is busy', 'claude', ["✻ Can't reach the API server · retrying in 3s · attempt 4/10", RULE, '❯ ', RULE, '  ⏸ manual mode on · esc to interrupt'], '', 'busy'],
    ['claude busy title alone', 'claude', ['● Hello'], '◐ Claude Code', 'busy'],
    ['claude idle title alone', 'claude', ['● Hello'], '✳ Claude Code', 'waiting'],
    ['claude question', 'claude', [' Bash command', '   rm -rf tmp', ' Do you want to proceed?', ' ❯ 1. Yes', '   2. No', ' Esc to cancel · Tab to amend'], '◐ Claude Code', 'approval'],
    ['claude: a question in an answer above the idle footer is no question', 'claude', ['● Do you want to keep the old file?', RULE, '❯ ', RULE, '  ? for shortcuts'], '', 'waiting'],
    ['codex working', 'codex', ['• Working (0s • esc to interrupt)', '› Ask Codex to do anything', '  ← for agents · ? for shortcuts'], 'repo', 'busy'],
    ['codex queued prompt while it starts up', 'codex', ['• Queued follow-up inputs', '  ↳ hello', '› Ask Codex to do anything', '  ← for agents · ? for shortcuts'], 'repo', 'busy'],
    ['codex spinner in the title', 'codex', ['› Ask Codex to do anything', '  ← for agents · ? for shortcuts'], '⠙ hello | repo', 'busy'],
    ['codex idle', 'codex', ['• Done.', '› Ask Codex to do anything', '  ← for agents · ? for shortcuts'], 'repo', 'waiting'],
    ['codex question', 'codex', ['  Would you like to run the following command?', '  $ make', '› 1. Yes, proceed (y)', '  Press enter to confirm or esc to cancel'], 'repo', 'approval'],
    ['opencode working', 'opencode', ['┃  hello', '  ╹▀▀▀▀', '   ■■⬝⬝⬝⬝⬝⬝  esc interrupt      tab agents  ctrl+p commands'], 'OpenCode', 'busy'],
    ['opencode done', 'opencode', ['     ▣  Build · Claude Sonnet 4.6 · 7.1s', '┃', '  ╹▀▀▀▀', '   /srv/repo       32 (0%) · $0.00  ctrl+p commands'], 'OpenCode', 'waiting'],
    ['opencode question', 'opencode', ['  △ Permission required', '    $ rm -rf tmp', '  Allow once   Allow always   Reject'], 'OpenCode', 'approval'],
    ['gemini working by its title', 'gemini', ['│ > │'], '✦  Working… (repo)', 'busy'],
    ['gemini asking by its title', 'gemini', ['│ > │'], '✋  Action Required (repo)', 'approval'],
    ['gemini ready by its title', 'gemini', ['│ > │'], '◇  Ready (repo)', 'waiting'],
    ['gemini loading line', 'gemini', ['⠏ Thinking about the tests (esc to cancel, 3s)'], '', 'busy'],
    ['another agent: ctrl+c to interrupt', 'amp', ['  Running tools… ctrl+c to interrupt'], '', 'busy'],
    ['another agent: a Working status line', 'cursor-agent', ['  Working on it', '> '], '', 'busy'],
    ['another agent: a yes/no question', 'amp', ['Would you like to log in to Amp? [(y)es, (n)o]:'], '', 'approval'],
    ['another agent: nothing known', 'agy', ['some text'], '', 'none'],
  ];
  it.each(cases)('%s', (_name, agent, rows, title, verdict) => {
    expect(judgeScreen(screen(rows, title), agent)).toBe(verdict);
  });

  // Claude Code's closing line changes its verb every time: its shape counts, not a list.
  it.each(['Worked', 'Cooked', 'Crunched', 'Brewed', 'Churned', 'Sautéed', 'Baked', 'Cogitated', 'Thought', 'Marinated'])(
    'Claude Code: "✻ %s for 1m 5s" closes a response',
    (verb) => {
      expect(judgeScreen(screen([`✻ ${verb} for 1m 5s`, RULE, '❯ ', RULE]), 'claude')).toBe('waiting');
    },
  );

  it('never reads cues in the echo of the user prompt, only in status and footer lines', () => {
    // The prompt asks for words that are cues elsewhere; its echo is an input line.
    const rows = ['› please update the summary; esc to interrupt is fine', '• Working (3s • esc to interrupt)', '› Ask Codex to do anything'];
    expect(statusLines(screen(rows).lines, cuesOf('codex'))).toEqual(['• Working (3s • esc to interrupt)']);
    const echo = ['┃  esc interrupt ctrl+p commands', '┃', '┃  Build · Claude Sonnet 4.6'];
    expect(judgeScreen(screen(echo), 'opencode')).toBe('none');
  });

  it('looks only at the last status rows of the screen', () => {
    const rows = ['✢ Crafting… (esc to interrupt)', ...Array.from({ length: 12 }, (_, i) => `line ${i}`), '  ? for shortcuts'];
    expect(judgeScreen(screen(rows), 'claude')).toBe('waiting');
  });
});

describe('the prompt in the input line', () => {
  let term: HeadlessTerminal | null = null;
  afterEach(() => term?.dispose());

  /** A real terminal that shows `text` (with its colours and dim hints). */
  async function shown(text: string) {
    term = new HeadlessTerminal();
    await term.write(text);
    return term.screen();
  }

  const DIM = '\x1b[2m';
  const OFF = '\x1b[0m';
  // name, agent, terminal output, prompt
  const cases: [string, string, string, string | null][] = [
    ['Claude Code', 'claude', `❯ earlier prompt\r\n\r\n${RULE}\r\n❯ fix the tests\r\n${RULE}\r\n  ? for shortcuts`, 'fix the tests'],
    ["Claude Code's hint after an error, its cursor drawn over it", 'claude', `${RULE}\r\n❯ \x1b[7mR${OFF}${DIM}esend your message${OFF}\r\n${RULE}`, null],
    ['Codex', 'codex', `› hello\r\n\r\n› please update the summary\r\n\r\n  ? for shortcuts`, 'please update the summary'],
    ["Codex's dim hint", 'codex', `› hello\r\n\r\n› ${DIM}Ask Codex to do anything${OFF}`, null],
    ['OpenCode box', 'opencode', `  ┃\r\n  ┃  write a haiku\r\n  ┃\r\n  ┃  Build · Claude Sonnet 4.6 Anthropic\r\n  ╹▀▀▀`, 'write a haiku'],
    ['OpenCode hint', 'opencode', `  ┃\r\n  ┃  Ask anything… "What is the tech stack?"\r\n  ┃\r\n  ┃  Build · Claude Sonnet 4.6 Anthropic`, null],
    ['Gemini box', 'gemini', `╭────╮\r\n│ > explain the build │\r\n╰────╯`, 'explain the build'],
    ['a menu choice is no prompt', 'claude', ` Do you want to proceed?\r\n ❯ 1. Yes\r\n   2. No`, null],
    ['no input line at all (a sign-in screen)', 'codex', `  Welcome to Codex\r\n> 1. Sign in with ChatGPT\r\n  Press enter to continue`, null],
    ['a shell prompt is no agent input line', 'claude', `user@host:~/repo$ claude`, null],
  ];
  it.each(cases)('%s', async (_name, agent, output, prompt) => {
    expect(promptOnScreen(await shown(output), agent)).toBe(prompt);
  });
});
