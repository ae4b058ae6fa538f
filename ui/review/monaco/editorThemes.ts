// The five colour themes as the code editor knows them: each defined once per page under
// its `monacoThemeId`, on the light or dark base of its appearance, with the token and
// editor colours taken from the theme's palette and code token colours.
import { THEME_PRESETS, type ThemePreset } from '../../theme/themes';

/** The token kinds the editor colours from the theme's code token colours. */
const EDITOR_TOKEN_KINDS = ['keyword', 'string', 'comment', 'number', 'type', 'function', 'variable'] as const;

export interface EditorThemeData {
  base: 'vs' | 'vs-dark';
  inherit: true;
  rules: { token: string; foreground: string }[];
  colors: Record<string, string>;
}

/** The editor's definition of one theme. */
export function editorThemeData(theme: ThemePreset): EditorThemeData {
  const dark = theme.appearance === 'dark';
  const palette = theme.terminalPalette;
  return {
    base: dark ? 'vs-dark' : 'vs',
    inherit: true,
    rules: EDITOR_TOKEN_KINDS.map((token) => ({ token, foreground: theme.editorTokens[token].replace(/^#/, '') })),
    colors: {
      'editor.background': palette.background,
      'editor.foreground': palette.foreground,
      'editor.lineHighlightBackground': dark ? `${palette.background}cc` : '#f5f5f5',
      'editorLineNumber.foreground': palette.muted,
      'editorLineNumber.activeForeground': palette.foreground,
      'editorGutter.background': palette.background,
      // The theme's selection colour, also while the editor has no focus (the base themes'
      // inactive selection, #e5ebf1 on a light background, is barely visible).
      'editor.selectionBackground': palette.selectionBackground,
      'editor.inactiveSelectionBackground': palette.selectionBackground,
      'diffEditor.insertedTextBackground': '#2ea04326',
      'diffEditor.removedTextBackground': '#f8514926',
      'diffEditor.insertedLineBackground': '#2ea0431a',
      'diffEditor.removedLineBackground': '#f851491a',
    },
  };
}

interface ThemeDefiner {
  editor: { defineTheme(name: string, data: EditorThemeData): void };
}

/** Defines all five themes with an editor module. */
export function defineEditorThemes(monaco: ThemeDefiner): void {
  for (const theme of THEME_PRESETS) monaco.editor.defineTheme(theme.monacoThemeId, editorThemeData(theme));
}
