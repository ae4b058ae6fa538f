// The three code editors of the conflict editor working together: the result pane's
// "Accept Ours" / "Accept Theirs" / "Accept Both" code lenses above every block, its
// highlights, each block's place in the side panes (highlighted, with a glyph that takes
// that side), and scrolling kept in step across the three panes. Every change goes
// through the result editor's undo stack. `dispose` removes every command, provider,
// listener and highlight, and the three models.
import { blockEdit, parseBlocks, placeBlocks, replacementLines, textLines, type Choice, type ConflictBlock, type Side } from './conflictBlocks';
import type { Monaco } from '../../review/monaco/monacoBundle';

type Editor = ReturnType<Monaco['editor']['create']>;
type Model = ReturnType<Monaco['editor']['createModel']>;
type Decoration = Parameters<Editor['createDecorationsCollection']>[0] extends (infer D)[] | undefined ? D : never;

export const NO_CHANGES = '// No changes';

export const LENS_TITLES: Record<Choice, string> = { ours: 'Accept Ours', theirs: 'Accept Theirs', both: 'Accept Both' };

export const GLYPH_HOVERS: Record<Side, string> = {
  ours: 'Accept Local Changes (Ours) (>>)',
  theirs: 'Accept Incoming Changes (Theirs) (<<)',
};

export interface SessionInput {
  language: string;
  ours: string | null;
  theirs: string | null;
  merged: string;
  /** Called with the result text after every change of it. */
  onChange(text: string): void;
}

export interface ConflictEditorSession {
  result: Editor;
  /** Replaces the whole result with one side's text (one undoable edit). */
  acceptAll(side: Side): void;
  /** Takes `choice` for the block that starts at `start` (0-based line), if it is still there. */
  acceptBlock(start: number, choice: Choice): void;
  text(): string;
  dispose(): void;
}

let sessions = 0;

export function startConflictSession(monaco: Monaco, hosts: Record<'ours' | 'result' | 'theirs', HTMLElement>, input: SessionInput): ConflictEditorSession {
  const id = ++sessions;
  const disposables: { dispose(): void }[] = [];
  const common = {
    minimap: { enabled: false },
    folding: true,
    lineNumbersMinChars: 4,
    scrollbar: { verticalScrollbarSize: 10, horizontalScrollbarSize: 10 },
    automaticLayout: true,
    fontSize: 12,
    codeLens: true,
    scrollBeyondLastLine: false,
  } as const;
  const resultModel = monaco.editor.createModel(input.merged, input.language, monaco.Uri.from({ scheme: 'kelvra-conflict', path: `/${id}/result` }));
  const sideModels: Record<Side, Model> = {
    ours: monaco.editor.createModel(input.ours ?? NO_CHANGES, input.language),
    theirs: monaco.editor.createModel(input.theirs ?? NO_CHANGES, input.language),
  };
  const sideLines: Record<Side, string[]> = { ours: textLines(input.ours ?? ''), theirs: textLines(input.theirs ?? '') };
  const result = monaco.editor.create(hosts.result, { ...common, model: resultModel, glyphMargin: false });
  const sides: Record<Side, Editor> = {
    ours: monaco.editor.create(hosts.ours, { ...common, model: sideModels.ours, readOnly: true, glyphMargin: true }),
    theirs: monaco.editor.create(hosts.theirs, { ...common, model: sideModels.theirs, readOnly: true, glyphMargin: true }),
  };
  const editors = [sides.ours, result, sides.theirs];

  let lines: string[] = [];
  let blocks: ConflictBlock[] = [];
  let places: Record<Side, ReturnType<typeof placeBlocks>> = { ours: [], theirs: [] };

  const edit = (range: { startLineNumber: number; startColumn: number; endLineNumber: number; endColumn: number }, text: string) => {
    result.pushUndoStop();
    result.executeEdits('conflict-editor', [{ range: new monaco.Range(range.startLineNumber, range.startColumn, range.endLineNumber, range.endColumn), text, forceMoveMarkers: true }]);
    result.pushUndoStop();
  };

  const acceptBlock = (start: number, choice: Choice) => {
    const block = blocks.find((b) => b.start === start);
    if (!block) return;
    const e = blockEdit(block, replacementLines(block, choice), resultModel.getLineCount(), (n) => resultModel.getLineLength(n));
    edit(e, e.text);
  };

  // Code lenses: three above every block of the result.
  const commandIds: Record<Choice, string> = {
    ours: `kelvra.conflict.${id}.ours`,
    theirs: `kelvra.conflict.${id}.theirs`,
    both: `kelvra.conflict.${id}.both`,
  };
  for (const choice of ['ours', 'theirs', 'both'] as const) {
    disposables.push(monaco.editor.registerCommand(commandIds[choice], (_accessor: unknown, start: number) => acceptBlock(start, choice)));
  }
  type LensProvider = Parameters<Monaco['languages']['registerCodeLensProvider']>[1];
  const lensesChanged = new monaco.Emitter<LensProvider>();
  disposables.push(lensesChanged);
  const lensProvider: LensProvider = {
    onDidChange: lensesChanged.event,
    provideCodeLenses(model) {
      if (model !== resultModel) return { lenses: [], dispose() {} };
      const lenses = blocks.flatMap((b) =>
        (['ours', 'theirs', 'both'] as const).map((choice) => ({
          range: new monaco.Range(b.start + 1, 1, b.start + 1, 1),
          command: { id: commandIds[choice], title: LENS_TITLES[choice], arguments: [b.start] },
        })),
      );
      return { lenses, dispose() {} };
    },
  };
  disposables.push(monaco.languages.registerCodeLensProvider('*', lensProvider));

  // Highlights of the result, and of each block's place in the side panes.
  const resultDecorations = result.createDecorationsCollection();
  const sideDecorations: Record<Side, ReturnType<Editor['createDecorationsCollection']>> = {
    ours: sides.ours.createDecorationsCollection(),
    theirs: sides.theirs.createDecorationsCollection(),
  };
  const lineDecoration = (from: number, to: number, className: string): Decoration[] =>
    to < from ? [] : [{ range: new monaco.Range(from + 1, 1, to + 1, 1), options: { isWholeLine: true, className } }];

  const refresh = () => {
    lines = textLines(resultModel.getValue());
    blocks = parseBlocks(lines);
    places = { ours: placeBlocks(lines, blocks, 'ours', sideLines.ours), theirs: placeBlocks(lines, blocks, 'theirs', sideLines.theirs) };
    resultDecorations.set(
      blocks.flatMap((b) => [
        ...lineDecoration(b.start, b.start, 'conflict-start-marker'),
        ...lineDecoration(b.start + 1, (b.base ?? b.separator) - 1, 'conflict-ours-line'),
        ...(b.base === null ? [] : [...lineDecoration(b.base, b.base, 'conflict-base-marker'), ...lineDecoration(b.base + 1, b.separator - 1, 'conflict-base-line')]),
        ...lineDecoration(b.separator, b.separator, 'conflict-separator'),
        ...lineDecoration(b.separator + 1, b.end - 1, 'conflict-theirs-line'),
        ...lineDecoration(b.end, b.end, 'conflict-end-marker'),
      ]),
    );
    for (const side of ['ours', 'theirs'] as const) {
      if (input[side] === null) {
        sideDecorations[side].clear();
        continue;
      }
      sideDecorations[side].set(
        places[side].flatMap((p) =>
          p === null
            ? []
            : [
                ...lineDecoration(p.line - 1, p.line - 2 + p.count, `conflict-side-${side}`),
                {
                  range: new monaco.Range(p.line, 1, p.line, 1),
                  options: { glyphMarginClassName: `conflict-glyph conflict-glyph-${side}`, glyphMarginHoverMessage: { value: GLYPH_HOVERS[side] } },
                },
              ],
        ),
      );
    }
    lensesChanged.fire(lensProvider);
    input.onChange(resultModel.getValue());
  };
  disposables.push(resultModel.onDidChangeContent(refresh));
  refresh();

  // A glyph takes its side for the first block placed at its line.
  for (const side of ['ours', 'theirs'] as const) {
    disposables.push(
      sides[side].onMouseDown((e) => {
        if (e.target.type !== monaco.editor.MouseTargetType.GUTTER_GLYPH_MARGIN || !e.target.position) return;
        const line = e.target.position.lineNumber;
        const index = places[side].findIndex((p) => p !== null && p.line === line);
        if (index >= 0) acceptBlock(blocks[index].start, side);
      }),
    );
  }

  // The three panes scroll together, both ways.
  let following = false;
  for (const from of editors) {
    disposables.push(
      from.onDidScrollChange((e) => {
        if (following || (!e.scrollTopChanged && !e.scrollLeftChanged)) return;
        following = true;
        try {
          for (const to of editors) if (to !== from) to.setScrollPosition({ scrollTop: e.scrollTop, scrollLeft: e.scrollLeft }, 1);
        } finally {
          following = false;
        }
      }),
    );
  }

  return {
    result,
    acceptAll(side) {
      const text = input[side];
      if (!text) return;
      const last = resultModel.getLineCount();
      edit({ startLineNumber: 1, startColumn: 1, endLineNumber: last, endColumn: resultModel.getLineMaxColumn(last) }, text);
    },
    acceptBlock,
    text: () => resultModel.getValue(),
    dispose() {
      for (const d of disposables.reverse()) d.dispose();
      resultDecorations.clear();
      sideDecorations.ours.clear();
      sideDecorations.theirs.clear();
      for (const e of editors) e.dispose();
      resultModel.dispose();
      sideModels.ours.dispose();
      sideModels.theirs.dispose();
    },
  };
}
