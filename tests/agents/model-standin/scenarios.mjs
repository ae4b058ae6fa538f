// The stand-in's scripted responses. A prompt picks a scenario by the words in it; a
// scenario is a list of turns, one per model request of the response: each turn streams
// some text at its own pace and then either calls one tool (the next request carries the
// tool's result and gets the next turn) or, in the last turn, ends the response.
//
// Tools are named neutrally here (write, read, edit, shell); each API module maps them onto
// the agent's own tools (Claude Code's Write/Read/Edit/Bash, OpenCode's write/read/edit/bash,
// Codex's exec_command with apply_patch).

const GREETING = "def main():\n    print('Hello from the stand-in!')\n\n\nif __name__ == '__main__':\n    main()\n";

const EXPLANATION = [
  'The project is small: a README at the top and the sources beside it.',
  'README.md says what the project is for and how to run it; hello.py, when present,',
  'is the entry point and prints a greeting. There is no build step: Python runs the',
  'script directly, and the cleanup log, when the cleanup command has run, records what',
  'was cleaned. Tests would live in a tests folder next to the sources, one file per',
  'module, run with the standard unittest runner. Configuration is read from the',
  'environment only, so nothing under the home folder is touched. To add a feature,',
  'start with a test that fails, write the smallest change that passes it, then tidy.',
].join(' ');

/** @typedef {{ op: 'write', path: string, content: string } | { op: 'read', path: string } | { op: 'edit', path: string, old: string, new: string } | { op: 'shell', command: string, opencode: string, ask: string }} ToolCall */
/** @typedef {{ say: string, ms: number, call?: ToolCall }} Turn */
/** @typedef {{ name: string, match: RegExp, turns: Turn[], files: string[] }} Scenario */

/** @type {Scenario[]} */
export const SCENARIOS = [
  {
    // Writes a new file and edits an existing one, quickly (about 1 s of streaming in all).
    name: 'write-and-edit',
    match: /hello\.py/i,
    files: ['hello.py', 'README.md'],
    turns: [
      { say: "I'll add hello.py with a small entry point.", ms: 300, call: { op: 'write', path: 'hello.py', content: GREETING } },
      { say: 'Now the README.', ms: 150, call: { op: 'read', path: 'README.md' } },
      {
        say: 'Adding a usage line.',
        ms: 150,
        call: { op: 'edit', path: 'README.md', old: '# project', new: '# project\n\nRun `python3 hello.py` to print a greeting.' },
      },
      { say: 'Created hello.py and added a usage line to README.md.', ms: 400 },
    ],
  },
  {
    // Runs a shell command that the agent asks the user about first, then reports slowly.
    name: 'permission',
    match: /cleanup/i,
    files: ['cleanup.log'],
    turns: [
      {
        say: 'I will run the cleanup command, which writes its log into the project.',
        ms: 1500,
        call: {
          op: 'shell',
          command: "sh -c 'echo cleaned > cleanup.log'",
          // OpenCode runs commands in the project without asking by default; one that reaches
          // outside the project asks first.
          opencode: 'cp /etc/hostname cleanup.log',
          ask: 'Write cleanup.log with the result of the cleanup?',
        },
      },
      { say: 'The cleanup ran and its result is in cleanup.log. ' + EXPLANATION.slice(0, 240), ms: 5000 },
    ],
  },
  {
    // Answers with text only, streamed over about 8 s.
    name: 'text-only',
    match: /explain/i,
    files: [],
    turns: [{ say: EXPLANATION, ms: 8000 }],
  },
];

/** @type {Scenario} */
export const FALLBACK = { name: 'short-answer', match: /(?:)/, files: [], turns: [{ say: 'Done.', ms: 200 }] };

/** The scenario a prompt picks. */
export function scenarioFor(prompt) {
  return SCENARIOS.find((s) => s.match.test(prompt)) ?? FALLBACK;
}

/** Splits a text into pieces of a few words, streamed one by one. */
export function pieces(text) {
  const words = text.match(/\S+\s*/g) ?? [text];
  const out = [];
  for (let i = 0; i < words.length; i += 3) out.push(words.slice(i, i + 3).join(''));
  return out.length ? out : [''];
}
