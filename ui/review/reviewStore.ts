// The review panel's state (memory only): the loaded project (status and file tree), the
// view, the selected file of each view and its texts, the tree filter, the busy flags and the last load failure. The panel's open state is the
// layout's; `reviewController` decides when a project is loaded.
//
// The status comes from the repository store (one per project root), so the panel and
// every other view of that root see the same answer, and a newer answer there (after an
// agent run of the project, a Git operation, the window regaining focus) reloads the panel
// in place (`reloadKeeping`).
import { create } from 'zustand';
import { invoke, isDesktop } from '../bridge/ipc';
import type { ProjectChangedFile, ProjectFileEntry, ProjectStatus } from '../bridge/types';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useRunSignalsStore, type FileNavigationRequest } from '../stores/runSignalsStore';
import { displayedError } from './errorDisplay';
import { measuredAsync } from './timing';
import { previewFiles } from './reviewTree';

export type ReviewView = 'review' | 'preview';

export const PROJECT_LOAD_FAILED = 'Failed to load project';
export const FILE_LOAD_FAILED = 'Failed to load file';

export interface ReviewState {
  /** The view the user chose; the effective view is preview outside a Git repository. */
  view: ReviewView;
  /** The project folder that `status` and `entries` belong to. */
  root: string | null;
  status: ProjectStatus | null;
  entries: ProjectFileEntry[];
  reviewSelection: string | null;
  previewSelection: string | null;
  oldText: string;
  newText: string;
  /** The path the texts were read for (null while there are none). */
  textPath: string | null;
  filter: string;
  projectLoading: boolean;
  fileLoading: boolean;
  error: string | null;
  /** A file-navigation request remembered until the next project load serves it. */
  pendingNavigation: FileNavigationRequest | null;

  /** Loads the project from scratch (on opening, a change of folder, Refresh). */
  loadProject(root: string | null): Promise<void>;
  /**
   * Takes the repository store's newer status for the loaded folder and reads the tree and
   * the shown file again, keeping the selections (and so the viewer's scroll position)
   * where the files are still there.
   */
  reloadKeeping(): Promise<void>;
  /** Remembers a navigation request and turns the preview view to its file. */
  receiveNavigation(request: FileNavigationRequest): void;
  setView(view: ReviewView): void;
  selectReviewFile(path: string): void;
  selectPreviewFile(path: string): void;
  setFilter(filter: string): void;
}

/** The view shown: review only for a Git repository. */
export function effectiveView(state: Pick<ReviewState, 'view' | 'status'>): ReviewView {
  return state.status?.isGitRepo ? state.view : 'preview';
}

/** The status of a folder outside the desktop shell, where there is no backend to ask. */
export function emptyStatus(rootPath: string): ProjectStatus {
  return { rootPath, gitRoot: null, isGitRepo: false, branch: null, upstream: null, files: [], additions: 0, deletions: 0 };
}

/** The file a changed-files row stands for. */
export function changedFile(status: ProjectStatus | null, path: string | null): ProjectChangedFile | undefined {
  return path === null ? undefined : status?.files.find((f) => f.path === path);
}

/**
 * The changed file that a navigation request names. The request's path is relative to its
 * project folder, a changed file's to the repository root, which may lie above it.
 */
export function changedFileForRequest(status: ProjectStatus, request: Pick<FileNavigationRequest, 'relativePath'>): ProjectChangedFile | undefined {
  const { gitRoot, rootPath } = status;
  const below = gitRoot && rootPath.startsWith(`${gitRoot}/`) ? rootPath.slice(gitRoot.length + 1) : '';
  const path = below ? `${below}/${request.relativePath}` : request.relativePath;
  return status.files.find((f) => f.path === path);
}

/**
 * The preview selection after a load: the requested file when a request for this folder
 * names one in the list; else the first file at the top level; else the first file.
 */
export function initialPreviewSelection(files: readonly ProjectFileEntry[], requested: string | null): string | null {
  if (requested !== null && files.some((f) => f.path === requested)) return requested;
  return (files.find((f) => !f.path.includes('/')) ?? files[0])?.path ?? null;
}

async function readStatus(root: string, ask: boolean): Promise<ProjectStatus> {
  if (!isDesktop()) return emptyStatus(root);
  const repositories = useRepositoryStore.getState();
  if (ask) await repositories.refresh(root);
  const entry = useRepositoryStore.getState().statuses[root];
  if (!entry) throw PROJECT_LOAD_FAILED;
  if (entry.error !== null) throw entry.cause;
  return entry.status;
}

async function readTree(root: string): Promise<ProjectFileEntry[]> {
  return isDesktop() ? invoke('project_file_tree', { rootPath: root }) : [];
}

const EMPTY_PROJECT: Pick<ReviewState, 'status' | 'entries' | 'reviewSelection' | 'previewSelection' | 'oldText' | 'newText' | 'textPath'> = {
  status: null,
  entries: [],
  reviewSelection: null,
  previewSelection: null,
  oldText: '',
  newText: '',
  textPath: null,
};

export const useReviewStore = create<ReviewState>()((set, get) => {
  // Every load is numbered; an answer for an older one is dropped.
  let projectLoad = 0;
  let fileLoad = 0;

  /** Reads the selected file of the effective view (after any change of what is selected). */
  const loadFile = async (keepTexts = false): Promise<void> => {
    const token = ++fileLoad;
    const state = get();
    const view = effectiveView(state);
    const path = view === 'review' ? state.reviewSelection : state.previewSelection;
    const root = state.root;
    const file = view === 'review' ? changedFile(state.status, path) : undefined;
    const previewable = view === 'preview' && state.entries.some((e) => !e.isDir && e.path === path);
    if (root === null || !state.status || (view === 'review' ? !file : !previewable)) {
      set({ oldText: '', newText: '', textPath: null, fileLoading: false });
      return;
    }
    set(keepTexts && state.textPath === path ? { fileLoading: true, error: null } : { fileLoading: true, error: null, oldText: '', newText: '', textPath: null });
    try {
      let oldText = '';
      let newText: string;
      if (file) {
        const pair = await measuredAsync('review:file-pair', () =>
          invoke('project_file_pair', { rootPath: root, relativePath: file.path, oldRelativePath: file.oldPath ?? null }),
        );
        oldText = pair.oldContent;
        newText = pair.newContent;
      } else {
        newText = await invoke('project_read_file', { rootPath: root, relativePath: path! });
      }
      if (token !== fileLoad) return;
      const now = get();
      // Unchanged texts keep their string identity, so the viewer does not redraw.
      set({
        oldText: now.textPath === path && now.oldText === oldText ? now.oldText : oldText,
        newText: now.textPath === path && now.newText === newText ? now.newText : newText,
        textPath: path,
        fileLoading: false,
      });
    } catch (error) {
      if (token !== fileLoad) return;
      set({ oldText: '', newText: '', textPath: null, fileLoading: false, error: displayedError(error, FILE_LOAD_FAILED) });
    }
  };

  const clearRequest = (request: FileNavigationRequest | null) => {
    if (!request) return;
    useRunSignalsStore.getState().clearFileNavigationRequest(request.id);
    if (get().pendingNavigation?.id === request.id) set({ pendingNavigation: null });
  };

  const acknowledge = () => useRunSignalsStore.getState().acknowledgeRunCompletion();

  return {
    view: 'review',
    root: null,
    ...EMPTY_PROJECT,
    filter: '',
    projectLoading: false,
    fileLoading: false,
    error: null,
    pendingNavigation: null,

    async loadProject(root) {
      const token = ++projectLoad;
      fileLoad++;
      if (root === null) {
        set({ ...EMPTY_PROJECT, root: null, error: null, projectLoading: false, fileLoading: false });
        return;
      }
      // A filter belongs to its project: it names nothing in the next one, whether the user
      // typed it or a feed item set it.
      const sameRoot = root === get().root;
      set({ root, projectLoading: true, error: null, ...(sameRoot ? {} : { filter: '' }) });
      try {
        const [status, entries] = await Promise.all([readStatus(root, true), readTree(root)]);
        if (token !== projectLoad) return;
        const request = get().pendingNavigation;
        const forHere = request !== null && request.rootPath === root ? request : null;
        const files = previewFiles(entries);
        const previewSelection = initialPreviewSelection(files, forHere?.relativePath ?? null);
        const requestedPreview = forHere !== null && previewSelection === forHere.relativePath;
        const requestedChange = forHere && status.isGitRepo ? changedFileForRequest(status, forHere) : undefined;
        let view: ReviewView;
        if (requestedChange) view = 'review';
        else if (requestedPreview) view = 'preview';
        else view = status.isGitRepo ? 'review' : 'preview';
        set({
          status,
          entries,
          previewSelection,
          reviewSelection: requestedChange?.path ?? status.files[0]?.path ?? null,
          oldText: '',
          newText: '',
          textPath: null,
          view,
          // A request for this folder filters the tree to its file; one for another folder
          // had put its file into the filter, which names nothing here.
          ...(request ? { filter: forHere ? request.relativePath : '' } : {}),
          projectLoading: false,
        });
        clearRequest(request);
      } catch (error) {
        if (token !== projectLoad) return;
        set({ ...EMPTY_PROJECT, projectLoading: false, error: displayedError(error, PROJECT_LOAD_FAILED) });
        return;
      }
      await loadFile();
    },

    async reloadKeeping() {
      const { root, projectLoading } = get();
      if (root === null || projectLoading) return;
      const token = ++projectLoad;
      try {
        const [status, entries] = await Promise.all([readStatus(root, false), readTree(root)]);
        if (token !== projectLoad) return;
        const state = get();
        const files = previewFiles(entries);
        const keptPreview = files.some((f) => f.path === state.previewSelection) ? state.previewSelection : null;
        const keptReview = changedFile(status, state.reviewSelection) ? state.reviewSelection : null;
        set({
          status,
          entries,
          previewSelection: keptPreview ?? initialPreviewSelection(files, null),
          reviewSelection: keptReview ?? status.files[0]?.path ?? null,
        });
      } catch (error) {
        if (token !== projectLoad) return;
        set({ ...EMPTY_PROJECT, error: displayedError(error, PROJECT_LOAD_FAILED) });
        return;
      }
      await loadFile(true);
    },

    receiveNavigation(request) {
      set({ pendingNavigation: request, view: 'preview', previewSelection: request.relativePath, filter: request.relativePath });
    },

    setView(view) {
      if (view === get().view) return;
      set({ view });
      void loadFile();
    },

    selectReviewFile(path) {
      acknowledge();
      if (path === get().reviewSelection) return;
      set({ reviewSelection: path });
      void loadFile();
    },

    selectPreviewFile(path) {
      acknowledge();
      if (path === get().previewSelection) return;
      set({ previewSelection: path });
      void loadFile();
    },

    setFilter: (filter) => set({ filter }),
  };
});
