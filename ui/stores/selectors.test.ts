import { describe, expect, it } from 'vitest';
import { activeProjectOf } from './activeProject';
import { terminalRecord, workspaceRecord } from './records.testutil';
import { projectRoot, terminalFolder } from './selectors';

describe("a terminal's folder and the project root", () => {
  // One terminal `t` of workspace `w`, active in the active workspace.
  it.each([
    ['single source: the workspace path', {}, { path: '/ws' }, '/ws', '/ws'],
    ['single source, no path anywhere', {}, {}, null, null],
    ['multi source: the terminal path', { sourcePath: '/a' }, { multiSource: true }, '/a', '/a'],
    ['multi source without any path', {}, { multiSource: true }, null, null],
    // The two rules part here: the terminal runs in the workspace path it falls back to,
    // while the panels wait for a terminal with a source path of its own.
    ['multi source that kept a path, terminal without one', {}, { multiSource: true, path: '/ws' }, '/ws', null],
    // A terminal keeps the folder it was started in after the workspace path is edited;
    // the panels follow the workspace.
    ['single source, terminal started in the old path', { sourcePath: '/old' }, { path: '/new' }, '/old', '/new'],
    ['an empty source path counts as none', { sourcePath: '' }, { path: '/ws' }, '/ws', '/ws'],
  ] as const)('%s', (_name, terminal, workspace, folder, root) => {
    const w = workspaceRecord('w', workspace);
    const t = terminalRecord('t', 'w', terminal);
    expect(terminalFolder(t, { workspaces: [w] })).toBe(folder);
    expect(projectRoot(w, t)).toBe(root);
    expect(activeProjectOf([w], 'w', [t], 't').rootPath).toBe(root);
  });

  it('the project root of a multi-source workspace needs an active terminal of that workspace', () => {
    const w = workspaceRecord('w', { multiSource: true, path: '/ws' });
    const other = terminalRecord('o', 'x', { sourcePath: '/other' });
    expect(activeProjectOf([w], 'w', [other], 'o')).toMatchObject({ activeSession: null, rootPath: null, isMultiSource: true });
  });
});
