// The code editor's contributions that the conflict editor adds to the bundled ones: code
// lenses (the per-block accept actions) and folding. Imported before its editors are made.
import 'monaco-editor/editor/contrib/codelens/browser/codelensController';
import 'monaco-editor/editor/contrib/folding/browser/folding';
