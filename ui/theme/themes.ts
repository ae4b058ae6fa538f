// The five colour themes: identity, card swatches, interface colour variables (HSL
// components used inside hsl()), terminal palette and code token colours.

export type ThemeId = 'default-dark' | 'default-light' | 'ayu-dark' | 'ayu-mirage' | 'ayu-light';
export type Appearance = 'dark' | 'light';

export interface ThemeCssVariables {
  appEditorBackground: string;
  background: string;
  foreground: string;
  card: string;
  cardForeground: string;
  popover: string;
  popoverForeground: string;
  primary: string;
  primaryForeground: string;
  secondary: string;
  secondaryForeground: string;
  muted: string;
  mutedForeground: string;
  accent: string;
  accentForeground: string;
  destructive: string;
  destructiveForeground: string;
  border: string;
  input: string;
  ring: string;
}

export interface TerminalPalette {
  background: string;
  foreground: string;
  muted: string;
  cursor: string;
  cursorAccent: string;
  /**
   * The colour of selected text in the terminals, the code editor and the page. It stands
   * at least `SELECTION_MIN_CONTRAST` from the background, so a selection is plain to see,
   * and the foreground reads on it at `SELECTION_TEXT_MIN_CONTRAST` or better (terminals
   * raise selected text to `TERMINAL_MIN_CONTRAST` themselves).
   */
  selectionBackground: string;
  black: string;
  red: string;
  green: string;
  yellow: string;
  blue: string;
  magenta: string;
  cyan: string;
  white: string;
  brightBlack: string;
  brightRed: string;
  brightGreen: string;
  brightYellow: string;
  brightBlue: string;
  brightMagenta: string;
  brightCyan: string;
  brightWhite: string;
}

export type EditorTokenKind =
  | 'keyword' | 'literal' | 'selector-tag'
  | 'string' | 'regexp' | 'template-variable'
  | 'comment' | 'quote'
  | 'number' | 'symbol' | 'bullet'
  | 'title' | 'function'
  | 'variable'
  | 'attr' | 'attribute' | 'property'
  | 'type' | 'class'
  | 'built_in' | 'meta';

export type EditorTokens = Record<EditorTokenKind, string>;

export interface ThemePreset {
  id: ThemeId;
  label: string;
  description: string;
  appearance: Appearance;
  monacoThemeId: string;
  swatches: { background: string; accent: string; terminal: string };
  cssVariables: ThemeCssVariables;
  terminalPalette: TerminalPalette;
  editorTokens: EditorTokens;
}

/** Colours of one token row; the kinds of a row always share one colour. */
interface TokenRows {
  keyword: string;
  string: string;
  comment: string;
  number: string;
  title: string;
  variable: string;
  attr: string;
  type: string;
  builtIn: string;
}

function tokens(r: TokenRows): EditorTokens {
  return {
    keyword: r.keyword, literal: r.keyword, 'selector-tag': r.keyword,
    string: r.string, regexp: r.string, 'template-variable': r.string,
    comment: r.comment, quote: r.comment,
    number: r.number, symbol: r.number, bullet: r.number,
    title: r.title, function: r.title,
    variable: r.variable,
    attr: r.attr, attribute: r.attr, property: r.attr,
    type: r.type, class: r.type,
    built_in: r.builtIn, meta: r.builtIn,
  };
}

/** Two ANSI colours that every theme shares. */
const SHARED_WHITE = { white: '#c7c7c7', brightBlack: '#686868' };

export const THEME_PRESETS: readonly ThemePreset[] = [
  {
    id: 'default-dark',
    label: 'Default Dark',
    description: 'Neutral dark workspace theme',
    appearance: 'dark',
    monacoThemeId: 'kelvra-default-dark',
    swatches: { background: '#0a0a0a', accent: '#3b82f6', terminal: '#5ffa68' },
    cssVariables: {
      appEditorBackground: '#0b1117',
      background: '0 0% 7%',
      foreground: '0 0% 98%',
      card: '0 0% 9%',
      cardForeground: '0 0% 98%',
      popover: '0 0% 9%',
      popoverForeground: '0 0% 98%',
      primary: '0 0% 98%',
      primaryForeground: '0 0% 7%',
      secondary: '0 0% 14%',
      secondaryForeground: '0 0% 98%',
      muted: '0 0% 14%',
      mutedForeground: '0 0% 63%',
      accent: '0 0% 14%',
      accentForeground: '0 0% 98%',
      destructive: '0 63% 31%',
      destructiveForeground: '0 0% 98%',
      border: '0 0% 100% / 10%',
      input: '0 0% 100% / 15%',
      ring: '0 0% 34%',
    },
    terminalPalette: {
      background: '#0a0a0a',
      foreground: '#e5e5e5',
      muted: '#9ca3af',
      cursor: '#e5e5e5',
      cursorAccent: '#0a0a0a',
      selectionBackground: '#444444',
      black: '#000000',
      red: '#c91b00',
      green: '#00c200',
      yellow: '#c7c400',
      blue: '#0225c7',
      magenta: '#ca30c7',
      cyan: '#00c5c7',
      ...SHARED_WHITE,
      brightRed: '#ff6e67',
      brightGreen: '#5ffa68',
      brightYellow: '#fffc67',
      brightBlue: '#6871ff',
      brightMagenta: '#ff77ff',
      brightCyan: '#60fdff',
      brightWhite: '#ffffff',
    },
    editorTokens: tokens({
      keyword: '#569cd6', string: '#ce9178', comment: '#6a9955', number: '#b5cea8',
      title: '#dcdcaa', variable: '#9cdcfe', attr: '#9cdcfe', type: '#4ec9b0', builtIn: '#4ec9b0',
    }),
  },
  {
    id: 'default-light',
    label: 'Default Light',
    description: 'Neutral light workspace theme',
    appearance: 'light',
    monacoThemeId: 'kelvra-default-light',
    swatches: { background: '#ffffff', accent: '#3b82f6', terminal: '#00c200' },
    cssVariables: {
      appEditorBackground: '#ffffff',
      background: '0 0% 100%',
      foreground: '0 0% 0%',
      card: '0 0% 98%',
      cardForeground: '0 0% 0%',
      popover: '0 0% 98%',
      popoverForeground: '0 0% 0%',
      primary: '0 0% 0%',
      primaryForeground: '0 0% 100%',
      secondary: '0 0% 96%',
      secondaryForeground: '0 0% 0%',
      muted: '0 0% 96%',
      mutedForeground: '0 0% 40%',
      accent: '0 0% 96%',
      accentForeground: '0 0% 0%',
      destructive: '0 63% 31%',
      destructiveForeground: '0 0% 98%',
      border: '0 0% 90%',
      input: '0 0% 90%',
      ring: '0 0% 34%',
    },
    terminalPalette: {
      background: '#ffffff',
      foreground: '#000000',
      muted: '#666666',
      cursor: '#000000',
      cursorAccent: '#ffffff',
      selectionBackground: '#add6ff',
      black: '#000000',
      red: '#c91b00',
      green: '#008700',
      yellow: '#787600',
      blue: '#0125c7',
      magenta: '#ca30c7',
      cyan: '#00c5c7',
      ...SHARED_WHITE,
      brightRed: '#ff6e67',
      brightGreen: '#5ffa68',
      brightYellow: '#fffc67',
      brightBlue: '#6871ff',
      brightMagenta: '#ff77ff',
      brightCyan: '#60fdff',
      brightWhite: '#ffffff',
    },
    editorTokens: tokens({
      keyword: '#0000ff', string: '#a31515', comment: '#008000', number: '#098658',
      title: '#795e26', variable: '#001080', attr: '#001080', type: '#267f99', builtIn: '#267f99',
    }),
  },
  {
    id: 'ayu-dark',
    label: 'Ayu Dark',
    description: 'Warm dark Ayu-inspired palette',
    appearance: 'dark',
    monacoThemeId: 'kelvra-ayu-dark',
    swatches: { background: '#0a0e14', accent: '#ffb454', terminal: '#7fd962' },
    cssVariables: {
      appEditorBackground: '#0a0e14',
      background: '220 25% 5%',
      foreground: '40 5% 72%',
      card: '220 20% 8%',
      cardForeground: '40 5% 72%',
      popover: '220 20% 8%',
      popoverForeground: '40 5% 72%',
      primary: '33 100% 66%',
      primaryForeground: '220 25% 5%',
      secondary: '220 15% 12%',
      secondaryForeground: '40 5% 72%',
      muted: '220 15% 12%',
      mutedForeground: '215 10% 56%',
      accent: '220 15% 14%',
      accentForeground: '40 5% 72%',
      destructive: '0 63% 31%',
      destructiveForeground: '0 0% 98%',
      border: '220 15% 18%',
      input: '220 15% 18%',
      ring: '33 100% 66%',
    },
    terminalPalette: {
      background: '#0a0e14',
      foreground: '#b3b1ad',
      muted: '#5c6773',
      cursor: '#ffb454',
      cursorAccent: '#0a0e14',
      selectionBackground: '#273747',
      black: '#1e232b',
      red: '#ea6c73',
      green: '#7fd962',
      yellow: '#f9af4f',
      blue: '#53bdfa',
      magenta: '#cda1fa',
      cyan: '#90e1c6',
      ...SHARED_WHITE,
      brightRed: '#f07178',
      brightGreen: '#aad94c',
      brightYellow: '#ffb454',
      brightBlue: '#59c2ff',
      brightMagenta: '#d2a6ff',
      brightCyan: '#95e6cb',
      brightWhite: '#ffffff',
    },
    editorTokens: tokens({
      keyword: '#ff8f40', string: '#aad94c', comment: '#5c6773', number: '#d2a6ff',
      title: '#ffb454', variable: '#bfbdb6', attr: '#39bae6', type: '#73d0ff', builtIn: '#f29668',
    }),
  },
  {
    id: 'ayu-mirage',
    label: 'Ayu Mirage',
    description: 'Muted blue-gray Ayu palette',
    appearance: 'dark',
    monacoThemeId: 'kelvra-ayu-mirage',
    swatches: { background: '#1f2430', accent: '#ffcc66', terminal: '#bae67f' },
    cssVariables: {
      appEditorBackground: '#1f2430',
      background: '220 18% 15%',
      foreground: '40 6% 80%',
      card: '220 16% 18%',
      cardForeground: '40 6% 80%',
      popover: '220 16% 18%',
      popoverForeground: '40 6% 80%',
      primary: '43 100% 70%',
      primaryForeground: '220 18% 15%',
      secondary: '220 14% 22%',
      secondaryForeground: '40 6% 80%',
      muted: '220 14% 22%',
      mutedForeground: '215 10% 66%',
      accent: '220 14% 24%',
      accentForeground: '40 6% 80%',
      destructive: '0 63% 31%',
      destructiveForeground: '0 0% 98%',
      border: '220 12% 28%',
      input: '220 12% 28%',
      ring: '43 100% 70%',
    },
    terminalPalette: {
      background: '#1f2430',
      foreground: '#cccac2',
      muted: '#5c6773',
      cursor: '#ffcc66',
      cursorAccent: '#1f2430',
      selectionBackground: '#33415e',
      black: '#191e2a',
      red: '#f28779',
      green: '#bae67f',
      yellow: '#ffcc66',
      blue: '#73d0ff',
      magenta: '#d4bfff',
      cyan: '#95e6cb',
      ...SHARED_WHITE,
      brightRed: '#f28779',
      brightGreen: '#bae67f',
      brightYellow: '#ffcc66',
      brightBlue: '#73d0ff',
      brightMagenta: '#d4bfff',
      brightCyan: '#95e6cb',
      brightWhite: '#ffffff',
    },
    editorTokens: tokens({
      keyword: '#ffcc66', string: '#bae67f', comment: '#5c6773', number: '#d4bfff',
      title: '#ffcc66', variable: '#cccac2', attr: '#5ccfe6', type: '#73d0ff', builtIn: '#f28779',
    }),
  },
  {
    id: 'ayu-light',
    label: 'Ayu Light',
    description: 'Soft light Ayu palette',
    appearance: 'light',
    monacoThemeId: 'kelvra-ayu-light',
    swatches: { background: '#fafafa', accent: '#ff9940', terminal: '#86b300' },
    cssVariables: {
      appEditorBackground: '#fafafa',
      background: '0 0% 98%',
      foreground: '210 8% 38%',
      card: '0 0% 100%',
      cardForeground: '210 8% 38%',
      popover: '0 0% 100%',
      popoverForeground: '210 8% 38%',
      primary: '28 100% 62%',
      primaryForeground: '0 0% 10%',
      secondary: '210 10% 94%',
      secondaryForeground: '210 8% 38%',
      muted: '210 10% 94%',
      mutedForeground: '210 6% 41%',
      accent: '210 10% 92%',
      accentForeground: '210 8% 38%',
      destructive: '0 63% 31%',
      destructiveForeground: '0 0% 98%',
      border: '210 10% 88%',
      input: '210 10% 88%',
      ring: '28 100% 62%',
    },
    terminalPalette: {
      background: '#fafafa',
      foreground: '#575f66',
      muted: '#abb0b6',
      cursor: '#ff9940',
      cursorAccent: '#fafafa',
      selectionBackground: '#9accf0',
      black: '#000000',
      red: '#e65050',
      green: '#5c7b00',
      yellow: '#a36209',
      blue: '#1775b9',
      magenta: '#a37acc',
      cyan: '#4cbf99',
      ...SHARED_WHITE,
      brightRed: '#ff6565',
      brightGreen: '#86b300',
      brightYellow: '#f29718',
      brightBlue: '#399ee6',
      brightMagenta: '#a37acc',
      brightCyan: '#4cbf99',
      brightWhite: '#ffffff',
    },
    editorTokens: tokens({
      keyword: '#fa8d3e', string: '#86b300', comment: '#abb0b6', number: '#a37acc',
      title: '#f29718', variable: '#575f66', attr: '#399ee6', type: '#55b4d4', builtIn: '#ed9366',
    }),
  },
];

export const THEME_IDS: readonly ThemeId[] = THEME_PRESETS.map((t) => t.id);
export const DEFAULT_THEME_ID: ThemeId = 'default-dark';

export function isThemeId(value: unknown): value is ThemeId {
  return typeof value === 'string' && (THEME_IDS as readonly string[]).includes(value);
}

/** The theme with that id; an unknown id gives the default dark theme. */
export function getThemePreset(id: string): ThemePreset {
  return THEME_PRESETS.find((t) => t.id === id) ?? THEME_PRESETS[0];
}

/** The CSS custom property that publishes an interface colour variable. */
export function cssPropertyName(key: keyof ThemeCssVariables): string {
  return '--' + key.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
}

export type TerminalTheme = Omit<TerminalPalette, 'muted'>;

/** The colour scheme given to a terminal widget: the palette without its muted entry. */
export function toTerminalTheme(palette: TerminalPalette): TerminalTheme {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  const { muted, ...scheme } = palette;
  return scheme;
}

/**
 * The contrast every terminal text colour is raised to against its background (WCAG AA).
 * Programs pick ANSI colours without knowing the theme: bold green or cyan drawn in the
 * bright colours reads at 1.2:1 to 1.4:1 on a light background, and dark blue at 2:1 on
 * a dark one. The widget lightens or darkens such a foreground until it reads.
 */
export const TERMINAL_MIN_CONTRAST = 4.5;

/**
 * How far a selection stands from the background (contrast ratio). Below about 1.4 a
 * selected block on a light background is hard to tell from the rest (Ayu's own #d6e7f5 on
 * #fafafa is 1.2); every theme's selection reaches 1.5.
 */
export const SELECTION_MIN_CONTRAST = 1.5;

/**
 * The least contrast of the foreground on the selection. On a light background a
 * selection far enough from it leaves too little room for 4.5 with a mid-grey foreground
 * (Ayu Light's #575f66); 3 keeps selected text readable in the code editor, and terminals
 * raise it to their minimum contrast anyway.
 */
export const SELECTION_TEXT_MIN_CONTRAST = 3;

/** Fixed terminal widget options used together with the palette. */
export const TERMINAL_WIDGET_OPTIONS = {
  cursorBlink: true,
  scrollback: 5000,
  drawBoldTextInBrightColors: true,
  minimumContrastRatio: TERMINAL_MIN_CONTRAST,
} as const;
