// Binds every terminal record to a widget in the page and a pseudo-terminal in the
// backend: creation, keystrokes, output (pushed notices plus polling), sizing, focus,
// scrollback capture, "Restore", change of folder and disposal.
import { listen } from '../bridge/events';
import { invoke } from '../bridge/ipc';
import { useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useTerminalFontStore } from '../stores/terminalFontStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { terminalHooks as hooks } from './hooks';
import { cleanScrollback, findPrompt, promptTitle, restoreBlock } from './scrollback';
import { parseOnly } from './automation';
import { OutputPump } from './outputPump';
import { decideRenderer } from './rendererChoice';
import { useTerminalViewStore } from './viewStore';
import { applyPalette, attachWebgl, createWidget, detachWebgl, type Widget } from './widget';

const POLL_MS = 100;
const BACKGROUND_POLL_MS = 1500;
const CAPTURE_DELAY_MS = 1500;
const RESIZE_DEBOUNCE_MS = 50;
const INIT_COMMAND_DELAY_MS = 500;
const FOCUS_DELAY_MS = 100;

interface Instance extends Widget {
  id: string;
  ptyId: number;
  lastSourcePath: string | null;
  disposed: boolean;
  initCommandSent: string | null;
  reading: boolean;
  readAgain: boolean;
  output: OutputPump;
  queued: number;
  chain: Promise<void>;
  /** The record had saved text when this widget was made, so "Restore" is on offer. */
  restoreOffered: boolean;
}

function record(id: string): TerminalSession | undefined {
  return useSessionStore.getState().sessions.find((s) => s.id === id);
}

function workspacePath(workspaceId: string): string | undefined {
  return useWorkspaceStore.getState().workspaces.find((w) => w.id === workspaceId)?.path;
}

function themeId(): string {
  return useSettingsStore.getState().themePreset;
}

export class TerminalManager {
  private readonly instances = new Map<string, Instance>();
  private readonly creating = new Set<string>();
  private readonly captureTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private readonly byPty = new Map<number, string>();
  private lastBackgroundPoll = 0;
  private pollTimer: ReturnType<typeof setTimeout> | null = null;
  private started = false;
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly cleanups: (() => void)[] = [];
  /** Reads on the backend's output notice; off leaves only the polling (for measurements). */
  pushEnabled = true;
  /** A notice has arrived: the backend tells this page about output, so visible terminals
   *  need no fast polling (it stays at the slow safety-net rate). */
  private pushSeen = false;

  start(): void {
    this.started = true;
    this.schedulePoll();
    // Terminals made before the renderer is decided get WebGL (where chosen) once it is.
    void decideRenderer().then(() => {
      if (this.started) this.selectionChanged();
    });
    // A small handle for automation (benchmarks): pty ids, buffer text, parse notices.
    (window as unknown as { __kelvraTerminals?: unknown }).__kelvraTerminals = {
      ptyId: (id: string) => this.instances.get(id)?.ptyId ?? null,
      bufferText: (id: string) => this.bufferText(id),
      cursorLine: (id: string, back = 0) => this.cursorLine(id, back),
      onParsed: (id: string, cb: () => void) => this.onParsed(id, cb),
      parseOnly: (block: string, times: number, cols: number, rows: number, scrollback: number) =>
        parseOnly(block, times, cols, rows, scrollback),
      geometry: (id: string) => {
        const term = this.instances.get(id)?.term;
        return term ? { cols: term.cols, rows: term.rows, scrollback: term.options.scrollback ?? 0 } : null;
      },
      setPush: (on: boolean) => {
        this.pushEnabled = on;
        this.schedulePoll();
      },
    };
    this.cleanups.push(
      listen('pty-output', ({ id }) => {
        if (!this.pushEnabled) return;
        this.pushSeen = true;
        const terminal = this.byPty.get(id);
        if (terminal !== undefined && this.isVisible(terminal)) void this.read(terminal);
      }),
      useSettingsStore.subscribe((s, prev) => {
        if (s.themePreset !== prev.themePreset) this.applyThemeToAll();
      }),
      useTerminalFontStore.subscribe((s, prev) => {
        if (s.fontSize !== prev.fontSize) this.applyFontSize(s.fontSize);
      }),
      useSessionStore.subscribe((s, prev) => {
        if (s.activeSessionId !== prev.activeSessionId && s.activeSessionId) {
          this.focusLater(s.activeSessionId);
        }
      }),
    );
  }

  /** Cancels every timer, captures and disposes every instance. */
  stop(): void {
    this.started = false;
    if (this.pollTimer) clearTimeout(this.pollTimer);
    this.pollTimer = null;
    if (this.resizeTimer) clearTimeout(this.resizeTimer);
    for (const t of this.captureTimers.values()) clearTimeout(t);
    for (const t of this.timers) clearTimeout(t);
    this.captureTimers.clear();
    this.timers.clear();
    for (const c of this.cleanups.splice(0)) c();
    for (const id of [...this.instances.keys()]) {
      this.capture(id);
      this.disposeInstance(id);
    }
  }

  private later(fn: () => void, ms: number): void {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
  }

  isVisible(id: string): boolean {
    const selected = useTerminalViewStore.getState().selectedWorkspaceId;
    return selected !== null && record(id)?.workspaceId === selected;
  }

  hasInstance(id: string): boolean {
    return this.instances.has(id);
  }

  /** The widget's whole buffer as text (used by tests and the scrollback capture). */
  bufferText(id: string): string {
    const inst = this.instances.get(id);
    if (!inst) return '';
    const buffer = inst.term.buffer.active;
    let text = '';
    for (let i = 0; i < buffer.length; i++) text += `${buffer.getLine(i)?.translateToString(true) ?? ''}\n`;
    return text;
  }

  /** The text of the line `back` rows above the cursor's line. */
  cursorLine(id: string, back = 0): string {
    const buffer = this.instances.get(id)?.term.buffer.active;
    return buffer?.getLine(buffer.baseY + buffer.cursorY - back)?.translateToString(true) ?? '';
  }

  /** Calls `cb` each time the widget has parsed a write; returns the unsubscribe. */
  onParsed(id: string, cb: () => void): () => void {
    const sub = this.instances.get(id)?.term.onWriteParsed(cb);
    return () => sub?.dispose();
  }

  // ---- creation ----------------------------------------------------------------------

  /** Runs the ensuring algorithm for every record; drops instances whose record is gone. */
  syncAll(): void {
    const sessions = useSessionStore.getState().sessions;
    const ids = new Set(sessions.map((s) => s.id));
    for (const id of [...this.instances.keys()]) {
      if (!ids.has(id)) {
        hooks.terminalRemoved(id);
        this.disposeInstance(id);
      }
    }
    for (const s of sessions) void this.ensure(s, workspacePath(s.workspaceId), false);
  }

  async ensure(session: TerminalSession, wsPath: string | undefined, force: boolean): Promise<void> {
    const id = session.id;
    const host = document.getElementById(`terminal-${id}`);
    if (!host) return;
    const folder = session.sourcePath ?? wsPath ?? null;
    const existing = this.instances.get(id);
    if (existing && !force) {
      if (existing.lastSourcePath === folder) {
        this.fit(existing);
        if (session.initCommand && session.initCommand !== existing.initCommandSent) {
          this.typeCommand(id, session.initCommand, true, true);
        }
        return;
      }
    }
    if (existing) {
      this.capture(id);
      this.disposeInstance(id);
    }
    if (this.creating.has(id)) return;
    this.creating.add(id);
    useTerminalViewStore.getState().setLoading(id, true);
    try {
      const ptyId = await invoke('pty_create', { cwd: folder });
      if (!record(id)) {
        void invoke('pty_close', { id: ptyId }).catch(() => {});
        return;
      }
      const widget = createWidget(useTerminalFontStore.getState().fontSize, themeId());
      const inst: Instance = {
        ...widget,
        id,
        ptyId,
        lastSourcePath: folder,
        disposed: false,
        initCommandSent: null,
        reading: false,
        readAgain: false,
        output: new OutputPump(
          (text, parsed) => widget.term.write(text, parsed),
          (resumed) => {
            if (resumed) void this.read(id);
            this.scheduleCapture(id);
          },
        ),
        queued: 0,
        chain: Promise.resolve(),
        restoreOffered: Boolean(record(id)?.previousScrollback) && !useTerminalViewStore.getState().restoreHidden.has(id),
      };
      if (inst.restoreOffered) useTerminalViewStore.getState().offerRestore(id);
      inst.term.onData((data) => this.handleInput(id, data));
      host.replaceChildren();
      inst.term.open(host);
      applyPalette(inst, themeId());
      this.fit(inst);
      this.instances.set(id, inst);
      this.byPty.set(ptyId, id);
      applyPalette(inst, themeId());
      if (this.isVisible(id)) attachWebgl(inst, themeId, () => inst.disposed);
      if (record(id)?.initCommand) {
        this.later(() => {
          const current = this.instances.get(id);
          const command = record(id)?.initCommand;
          if (current && current.ptyId === ptyId && command && current.initCommandSent !== command) {
            this.typeCommand(id, command, true, false);
          }
        }, INIT_COMMAND_DELAY_MS);
      }
      void this.read(id);
    } catch (error) {
      console.error('Failed to create terminal:', error);
    } finally {
      this.creating.delete(id);
      useTerminalViewStore.getState().setLoading(id, false);
    }
  }

  private disposeInstance(id: string): void {
    const inst = this.instances.get(id);
    if (!inst) return;
    this.instances.delete(id);
    this.byPty.delete(inst.ptyId);
    const timer = this.captureTimers.get(id);
    if (timer) clearTimeout(timer);
    this.captureTimers.delete(id);
    if (inst.disposed) return;
    inst.disposed = true;
    inst.output.stop();
    void invoke('pty_close', { id: inst.ptyId }).catch(() => {});
    try {
      inst.webgl?.dispose();
    } catch {
      // ignore
    }
    inst.webgl = null;
    try {
      inst.term.dispose();
    } catch {
      // ignore
    }
  }

  // ---- input -------------------------------------------------------------------------

  private writePty(inst: Instance, data: string): Promise<null> {
    return invoke('pty_write', { id: inst.ptyId, data });
  }

  /** Sends a string in order behind any line ending that waits for its agent run. */
  private send(inst: Instance, data: string, runStart: boolean): void {
    if (!runStart && inst.queued === 0) {
      void this.writePty(inst, data).catch(() => {});
      return;
    }
    inst.queued++;
    inst.chain = inst.chain.then(async () => {
      if (runStart) {
        try {
          await hooks.runStart(inst.id);
        } catch {
          // the line is sent whether or not the run could be opened
        }
      }
      if (!inst.disposed) void this.writePty(inst, data).catch(() => {});
      inst.queued--;
    });
  }

  private handleInput(id: string, data: string): void {
    const inst = this.instances.get(id);
    if (!inst || inst.disposed) return;
    this.send(inst, data, data.includes('\r') && hooks.hasKnownAgent(id));
    useTerminalViewStore.getState().hideRestore(id);
  }

  /** Types a command line into the shell (used for initial and resume commands). */
  typeCommand(id: string, line: string, fromInit: boolean, retry: boolean): void {
    const inst = this.instances.get(id);
    if (!inst || inst.disposed) return;
    inst.initCommandSent = line;
    const done = () => {
      const store = useSessionStore.getState();
      if (fromInit) store.setSessionInitCommand(id, undefined);
      store.updateSessionContinuity(id, { agentStatus: 'running' });
    };
    const fail = () => {
      if (retry) inst.initCommandSent = null;
    };
    if (inst.queued === 0) {
      this.writePty(inst, `${line}\n`).then(done, fail);
      return;
    }
    inst.queued++;
    inst.chain = inst.chain.then(() => {
      this.writePty(inst, `${line}\n`).then(done, fail);
      inst.queued--;
    });
  }

  // ---- output ------------------------------------------------------------------------

  /**
   * The next poll: every 100 ms while the page gets no output notices, else at the slow
   * safety-net rate only (every notice is read at once, so there is nothing to catch up).
   */
  private schedulePoll(): void {
    if (this.pollTimer) clearTimeout(this.pollTimer);
    if (!this.started) return;
    const fast = !(this.pushEnabled && this.pushSeen);
    this.pollTimer = setTimeout(
      () => {
        this.pollTimer = null;
        this.poll();
        this.schedulePoll();
      },
      fast ? POLL_MS : BACKGROUND_POLL_MS,
    );
  }

  private poll(): void {
    const now = Date.now();
    const background = now - this.lastBackgroundPoll >= BACKGROUND_POLL_MS;
    if (background) this.lastBackgroundPoll = now;
    const fast = !(this.pushEnabled && this.pushSeen);
    for (const [id, inst] of this.instances) {
      if (inst.disposed) continue;
      if (background || (fast && this.isVisible(id))) void this.read(id);
    }
  }

  private async read(id: string): Promise<void> {
    const inst = this.instances.get(id);
    if (!inst || inst.disposed) return;
    if (inst.reading) {
      inst.readAgain = true;
      return;
    }
    if (inst.output.paused) return;
    inst.reading = true;
    try {
      const text = await invoke('pty_read', { id: inst.ptyId });
      if (text && !inst.disposed) this.deliver(inst, text);
    } catch {
      // a failed read changes nothing; the next tick tries again
    } finally {
      inst.reading = false;
      if (inst.readAgain && !inst.output.paused && !inst.disposed) {
        inst.readAgain = false;
        void this.read(id);
      }
    }
  }

  private deliver(inst: Instance, chunk: string): void {
    inst.output.push(hooks.outputFilter(inst.id, chunk));
  }

  // ---- scrollback --------------------------------------------------------------------

  private scheduleCapture(id: string): void {
    if (this.captureTimers.has(id)) return;
    this.captureTimers.set(
      id,
      setTimeout(() => {
        this.captureTimers.delete(id);
        this.capture(id);
      }, CAPTURE_DELAY_MS),
    );
  }

  capture(id: string): void {
    const inst = this.instances.get(id);
    if (!inst) return;
    // While "Restore" is still on offer, the saved text of the previous run is what it will
    // show: the fresh shell's prompt must not replace it. Using Restore or typing ends this.
    if (inst.restoreOffered && !useTerminalViewStore.getState().restoreHidden.has(id)) return;
    const cleaned = cleanScrollback(this.bufferText(id));
    if (!cleaned) return;
    const session = record(id);
    if (!session) return;
    const prompt = findPrompt(cleaned);
    const store = useSessionStore.getState();
    if (session.agentType && session.agentType !== 'shell' && prompt) {
      const title = promptTitle(hooks.agentLabel(session.agentType), prompt);
      if (title !== session.title) store.updateSessionTitle(id, title);
    }
    store.updateSessionContinuity(id, { previousScrollback: cleaned, lastPrompt: prompt, agentStatus: 'resumable' });
  }

  restore(id: string): void {
    const inst = this.instances.get(id);
    const session = record(id);
    if (!inst || inst.disposed || !session) return;
    const cleaned = cleanScrollback(session.previousScrollback ?? '');
    if (cleaned) {
      // Start the block on a line of its own when the shell's prompt is on the last line.
      const prefix = inst.term.buffer.active.cursorX > 0 ? '\r\n' : '';
      // Behind any output still waiting for the widget, so the order on screen is kept.
      inst.output.push(prefix + restoreBlock(cleaned));
    }
    const command = hooks.resumeCommand(session, session.sourcePath ?? workspacePath(session.workspaceId));
    if (command) this.typeCommand(id, command, false, true);
    useTerminalViewStore.getState().hideRestore(id);
  }

  async changeSourcePath(id: string): Promise<void> {
    let folder: string | null;
    try {
      folder = await invoke('pick_folder', { title: 'Select Source Path' });
    } catch (error) {
      console.error('Failed to pick directory:', error);
      return;
    }
    if (!folder) return;
    useSessionStore.getState().updateSessionSourcePath(id, folder);
    if (this.instances.has(id)) {
      this.capture(id);
      this.disposeInstance(id);
    }
    const session = record(id);
    if (session) await this.ensure(session, workspacePath(session.workspaceId), true);
  }

  // ---- sizing, focus, appearance -------------------------------------------------------

  private fit(inst: Instance): void {
    try {
      inst.fit.fit();
    } catch {
      return;
    }
    if (inst.term.cols > 0 && inst.term.rows > 0) {
      void invoke('pty_resize', { id: inst.ptyId, rows: inst.term.rows, cols: inst.term.cols }).catch(() => {});
    }
  }

  /** Restarts the 50 ms debounce after which every visible widget is fitted. */
  requestResize(): void {
    if (this.resizeTimer) clearTimeout(this.resizeTimer);
    this.resizeTimer = setTimeout(() => {
      this.resizeTimer = null;
      for (const [id, inst] of this.instances) if (!inst.disposed && this.isVisible(id)) this.fit(inst);
    }, RESIZE_DEBOUNCE_MS);
  }

  /** After the selected workspace or its terminals change: renderers and sizes. */
  selectionChanged(): void {
    for (const [id, inst] of this.instances) if (!this.isVisible(id)) detachWebgl(inst);
    this.later(() => {
      for (const [id, inst] of this.instances) {
        if (inst.disposed || !this.isVisible(id)) continue;
        attachWebgl(inst, themeId, () => inst.disposed);
        this.fit(inst);
        // Output that queued while the terminal was hidden was announced then; read it now.
        void this.read(id);
      }
    }, 0);
  }

  private focusLater(id: string): void {
    if (!this.instances.has(id)) return;
    this.later(() => {
      const inst = this.instances.get(id);
      if (!inst || inst.disposed) return;
      inst.term.focus();
      this.fit(inst);
    }, FOCUS_DELAY_MS);
  }

  private applyThemeToAll(): void {
    for (const inst of this.instances.values()) if (!inst.disposed) applyPalette(inst, themeId());
  }

  private applyFontSize(size: number): void {
    for (const inst of this.instances.values()) {
      if (inst.disposed) continue;
      inst.term.options.fontSize = size;
      this.fit(inst);
      inst.term.refresh(0, inst.term.rows - 1);
    }
    this.applyThemeToAll();
  }
}

export const terminalManager = new TerminalManager();
