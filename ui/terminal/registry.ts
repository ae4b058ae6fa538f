// The live terminals of the page: for every terminal record whose pane has mounted its
// host element, one widget (xterm.js) and one session channel (the backend
// pseudo-terminal). The registry creates and disposes them, routes keystrokes and
// automatic command lines, and keeps widgets sized, focused, themed and drawn by the right
// renderer; reading output, keeping scrollback and polling are the jobs of the pieces it
// holds.
import { listen } from '../bridge/events';
import { onKeyboardHome } from '../lib/keyboardHome';
import { sessionById, useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { terminalFolder } from '../stores/selectors';
import { useSettingsStore } from '../stores/settingsStore';
import { useTerminalFontStore } from '../stores/terminalFontStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import type { TerminalHooks } from './hooks';
import { terminalFontsReady } from './fonts';
import { OutputPoller } from './outputPoller';
import { decideRenderer } from './rendererChoice';
import { restoreBlockOf, scrollbackRows } from './scrollback';
import { ScrollbackKeeper } from './scrollbackKeeper';
import { SessionChannel } from './sessionChannel';
import { useTerminalViewStore } from './viewStore';
import { createTerminalWidget, setFontSizes, type Widget, type WidgetFactory, type WidgetSize } from './widget';

const RESIZE_DEBOUNCE_MS = 50;
const INIT_COMMAND_DELAY_MS = 500;
const FOCUS_DELAY_MS = 100;
/** How long after a keystroke the user counts as typing in that terminal. */
export const TYPING_MS = 1000;

interface LiveTerminal {
  widget: Widget;
  /** Its line to the current pseudo-terminal (a new one after "New shell"). */
  channel: SessionChannel;
  /** The folder its pseudo-terminal was started in. */
  folder: string | null;
  /** The last command line typed automatically; keeps one line from being typed twice. */
  initCommandSent: string | null;
  /** The record had saved text when this widget was made, so "Restore" is on offer. */
  restoreOffered: boolean;
}

function record(id: string): TerminalSession | undefined {
  return sessionById(useSessionStore.getState(), id);
}

function folderOf(session: TerminalSession): string | null {
  return terminalFolder(session, useWorkspaceStore.getState());
}

/** The active terminal when it belongs to the active workspace. */
function activeShownTerminal(): string | null {
  const active = useSessionStore.getState().activeSessionId;
  return active && record(active)?.workspaceId === useWorkspaceStore.getState().activeWorkspaceId ? active : null;
}

/** Whether no element has the keyboard (the page itself has it). */
function keyboardIsFree(): boolean {
  return document.activeElement === null || document.activeElement === document.body;
}

function themeId(): string {
  return useSettingsStore.getState().themePreset;
}

export class TerminalRegistry {
  private readonly live = new Map<string, LiveTerminal>();
  private readonly hosts = new Map<string, HTMLElement>();
  private readonly creating = new Set<string>();
  private readonly byPty = new Map<number, string>();
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly cleanups: (() => void)[] = [];
  private started = false;
  /** The terminal typed into last, and when. */
  private lastInput = { terminalId: '', at: -Infinity };
  /** A font size waits to be applied in the next task. */
  private fontSizePending = false;
  /** The terminal that takes the keyboard as soon as its widget exists. */
  private pendingFocus: string | null = null;
  private readonly scrollback: ScrollbackKeeper;
  private readonly poller: OutputPoller;

  constructor(
    private readonly hooks: TerminalHooks,
    private readonly createWidget: WidgetFactory = createTerminalWidget,
  ) {
    this.scrollback = new ScrollbackKeeper({
      textOf: (id) => {
        const widget = this.live.get(id)?.widget;
        return widget ? scrollbackRows(widget.bufferRows()) : null;
      },
      holdsEarlierText: (id) =>
        this.live.get(id)?.restoreOffered === true && !useTerminalViewStore.getState().restoreHidden.has(id),
      agentLabel: (type) => this.hooks.agentLabel(type),
    });
    this.poller = new OutputPoller({
      channels: () => [...this.live].map(([id, t]) => [id, t.channel] as [string, SessionChannel]),
      terminalOfPty: (ptyId) => this.byPty.get(ptyId),
      isVisible: (id) => this.isVisible(id),
      read: (id) => void this.live.get(id)?.channel.read(),
      deliver: (id, seq, text) => this.live.get(id)?.channel.receive(seq, text),
    });
  }

  /** Starts polling and following the settings; the view calls it when it mounts. */
  start(): void {
    this.started = true;
    this.poller.start();
    // Terminals made before the renderer is decided get WebGL (where chosen) once it is.
    void decideRenderer().then(() => {
      if (this.started) this.selectionChanged();
    });
    this.cleanups.push(
      useSettingsStore.subscribe((s, prev) => {
        if (s.themePreset !== prev.themePreset) this.applyThemeToAll();
      }),
      useTerminalFontStore.subscribe((s, prev) => {
        if (s.fontSize !== prev.fontSize) this.fontSizeChanged();
      }),
      useSessionStore.subscribe((s, prev) => {
        if (s.activeSessionId === prev.activeSessionId) return;
        this.paceWidgets();
        if (s.activeSessionId) this.focusLater(s.activeSessionId);
      }),
      listen('pty-foreground', ({ id, foreground }) => {
        const terminalId = this.byPty.get(id);
        if (terminalId !== undefined) this.hooks.foregroundChanged(terminalId, foreground);
      }),
      listen('agent-event', (event) => {
        const terminalId = this.byPty.get(event.id);
        if (terminalId !== undefined) this.hooks.agentEvent(terminalId, event);
      }),
      listen('pty-exit', ({ id, exitCode }) => {
        const terminalId = this.byPty.get(id);
        if (terminalId !== undefined) useTerminalViewStore.getState().setEnded(terminalId, exitCode);
      }),
      useTerminalViewStore.subscribe((s, prev) => {
        if (s.focusRequest && s.focusRequest !== prev.focusRequest) this.focusLater(s.focusRequest.terminalId);
      }),
      // A selected workspace's active terminal takes the keyboard.
      useWorkspaceStore.subscribe((s, prev) => {
        const active = activeShownTerminal();
        if (s.activeWorkspaceId !== prev.activeWorkspaceId && active) this.focusLater(active);
      }),
      // A closing dialog with no field to give the keyboard back to gives it to the active
      // terminal (at once, or when its widget exists).
      onKeyboardHome(() => {
        const active = activeShownTerminal();
        if (!active) return false;
        const t = this.live.get(active);
        if (t && !t.widget.isDisposed) t.widget.focus();
        else this.pendingFocus = active;
        return true;
      }),
    );
    // The active terminal has the keyboard from the start.
    const active = activeShownTerminal();
    if (active) this.focusLater(active);
  }

  /** Cancels every timer, captures and disposes every terminal (the view went away). */
  stop(): void {
    this.started = false;
    this.poller.stop();
    if (this.resizeTimer) clearTimeout(this.resizeTimer);
    this.resizeTimer = null;
    this.scrollback.cancelAll();
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    for (const c of this.cleanups.splice(0)) c();
    for (const id of [...this.live.keys()]) {
      this.scrollback.capture(id);
      this.dispose(id);
    }
  }

  /** The pane's host element of a terminal, from the pane's ref (null when it unmounts). */
  setHost(terminalId: string, host: HTMLElement | null): void {
    if (host) this.hosts.set(terminalId, host);
    else this.hosts.delete(terminalId);
  }

  /** Whether the terminal belongs to the selected workspace. */
  isVisible(terminalId: string): boolean {
    const selected = useTerminalViewStore.getState().selectedWorkspaceId;
    return selected !== null && record(terminalId)?.workspaceId === selected;
  }

  hasInstance(terminalId: string): boolean {
    return this.live.has(terminalId);
  }

  widgetOf(terminalId: string): Widget | undefined {
    return this.live.get(terminalId)?.widget;
  }

  ptyIdOf(terminalId: string): number | null {
    return this.live.get(terminalId)?.channel.ptyId ?? null;
  }

  /** Reads on output notices (on) or polls only (off); for measurements. */
  setPush(on: boolean): void {
    this.poller.setPush(on);
  }

  // ---- creation and disposal ----------------------------------------------------------

  /** Ensures a widget for every record; drops the terminals whose record is gone. */
  syncAll(): void {
    const sessions = useSessionStore.getState().sessions;
    const ids = new Set(sessions.map((s) => s.id));
    for (const id of [...this.live.keys()]) {
      if (!ids.has(id)) {
        this.hooks.terminalRemoved(id);
        this.dispose(id);
      }
    }
    for (const s of sessions) void this.ensure(s, false);
  }

  /**
   * Gives the record a live terminal in its folder: an existing one in the same folder is
   * fitted (and gets a pending initial command); one in another folder, or any with
   * `force`, is captured and replaced by a new shell.
   */
  async ensure(session: TerminalSession, force: boolean): Promise<void> {
    const id = session.id;
    const host = this.hosts.get(id);
    if (!host) return;
    const folder = folderOf(session);
    const existing = this.live.get(id);
    if (existing && !force && existing.folder === folder) {
      this.fit(existing);
      if (session.initCommand && session.initCommand !== existing.initCommandSent) {
        this.typeCommand(id, session.initCommand, true, true);
      }
      return;
    }
    if (existing) {
      this.scrollback.capture(id);
      this.dispose(id);
    }
    if (this.creating.has(id)) return;
    this.creating.add(id);
    const view = useTerminalViewStore.getState();
    view.setLoading(id, true);
    let widget: Widget | null = null;
    try {
      // The widget measures its cells with the shipped fonts, so they must be there first.
      const [kept] = await Promise.all([SessionChannel.attach(id, folder), terminalFontsReady()]);
      if (!record(id)) {
        if (kept) SessionChannel.discard(kept.id);
        return;
      }
      widget = this.createWidget(useTerminalFontStore.getState().fontSize, themeId);
      widget.onInput((data) => this.handleInput(id, data));
      widget.open(host);
      widget.setPaced(useSessionStore.getState().activeSessionId !== id);
      widget.applyPalette();
      let ptyId: number;
      if (kept) {
        // The screen is drawn at the size it was kept at, then fitted to the pane, which
        // rewraps it as a resize would have if the page had stayed.
        widget.resizeTo({ cols: kept.cols, rows: kept.rows });
        ptyId = kept.id;
      } else {
        // The shell starts at the widget's size and draws its first prompt for it.
        ptyId = await SessionChannel.create(folder, id, widget.fit());
        if (!record(id) || widget.isDisposed) {
          SessionChannel.discard(ptyId);
          widget.dispose();
          return;
        }
      }
      const channel = this.connect(id, ptyId, widget);
      const terminal: LiveTerminal = {
        widget,
        channel,
        folder,
        initCommandSent: null,
        // A terminal kept across a reload still runs its program: nothing to restore.
        restoreOffered:
          !kept && Boolean(record(id)?.previousScrollback) && !useTerminalViewStore.getState().restoreHidden.has(id),
      };
      if (terminal.restoreOffered) view.offerRestore(id);
      this.live.set(id, terminal);
      if (kept) {
        // The screen as it is now, drawn only (it is not new output); the read below comes
        // after it.
        const shown = widget;
        shown.write(kept.screen, () => {
          if (shown.isDisposed || this.live.get(id)?.channel !== channel) return;
          this.fit(terminal);
          // What the agent shows now decides its state, not what this page never saw.
          this.hooks.screenChanged(id, shown.screen(this.isVisible(id)));
        });
        view.setEnded(id, kept.ended ? (kept.exitCode ?? null) : undefined);
      } else {
        this.fit(terminal);
        view.setEnded(id, undefined);
      }
      widget.applyPalette();
      if (this.isVisible(id)) widget.attachWebgl();
      this.focusIfPending(id);
      if (record(id)?.initCommand) {
        this.later(() => {
          const current = this.live.get(id);
          const command = record(id)?.initCommand;
          if (current && current.channel.ptyId === ptyId && command && current.initCommandSent !== command) {
            this.typeCommand(id, command, true, false);
          }
        }, INIT_COMMAND_DELAY_MS);
      }
      void channel.read();
    } catch (error) {
      if (widget && !this.live.has(id)) widget.dispose();
      console.error('Failed to create terminal:', error);
    } finally {
      this.creating.delete(id);
      useTerminalViewStore.getState().setLoading(id, false);
    }
  }

  /** A session channel from the widget to pseudo-terminal `ptyId`, known by its id. */
  private connect(id: string, ptyId: number, widget: Widget): SessionChannel {
    const channel = new SessionChannel(ptyId, {
      terminalId: id,
      hooks: this.hooks,
      draw: (text, parsed) => widget.write(text, parsed),
      drawn: () => {
        this.scrollback.schedule(id);
        if (!widget.isDisposed) this.hooks.screenChanged(id, widget.screen(this.isVisible(id)));
      },
      screen: () => (widget.isDisposed ? null : widget.screen(this.isVisible(id))),
      visible: () => this.isVisible(id),
      background: () => this.typingElsewhere(id),
    });
    widget.behind = () => channel.behind;
    this.byPty.set(ptyId, id);
    void channel.foreground().then((fact) => {
      if (fact !== undefined && this.live.get(id)?.channel === channel) this.hooks.foregroundChanged(id, fact);
    });
    return channel;
  }

  /**
   * A new shell in the same pane and folder after the last one ended: the widget keeps
   * what it shows, and the new shell's output follows it.
   */
  async newShell(terminalId: string): Promise<void> {
    const terminal = this.live.get(terminalId);
    if (!terminal || terminal.widget.isDisposed) return;
    const old = terminal.channel;
    old.close();
    this.byPty.delete(old.ptyId);
    useTerminalViewStore.getState().setEnded(terminalId, undefined);
    const size = terminal.widget.fit();
    let ptyId: number;
    try {
      ptyId = await SessionChannel.create(terminal.folder, terminalId, size);
    } catch (error) {
      console.error('Failed to create terminal:', error);
      return;
    }
    if (this.live.get(terminalId) !== terminal || terminal.widget.isDisposed) {
      SessionChannel.discard(ptyId);
      return;
    }
    terminal.channel = this.connect(terminalId, ptyId, terminal.widget);
    terminal.widget.write(terminal.widget.cursorAfterText ? '\r\n' : '');
    void terminal.channel.read();
    this.focusLater(terminalId);
  }

  /** Moves a terminal to another folder: the record, then a new shell there. */
  async moveToFolder(terminalId: string, folder: string): Promise<void> {
    useSessionStore.getState().updateSessionSourcePath(terminalId, folder);
    if (this.live.has(terminalId)) {
      this.scrollback.capture(terminalId);
      this.dispose(terminalId);
    }
    const session = record(terminalId);
    if (session) await this.ensure(session, true);
  }

  private dispose(terminalId: string): void {
    const terminal = this.live.get(terminalId);
    if (!terminal) return;
    this.live.delete(terminalId);
    this.byPty.delete(terminal.channel.ptyId);
    useTerminalViewStore.getState().setEnded(terminalId, undefined);
    this.scrollback.cancel(terminalId);
    if (terminal.widget.isDisposed) return;
    terminal.channel.close();
    terminal.widget.dispose();
  }

  // ---- input -------------------------------------------------------------------------

  /** Types a string into the terminal's widget as the keyboard does. */
  input(terminalId: string, data: string): void {
    const terminal = this.live.get(terminalId);
    if (terminal && !terminal.widget.isDisposed) terminal.widget.type(data);
  }

  /**
   * Whether the user is typing in another terminal than this one (a string was typed there
   * within `TYPING_MS`): this one's flood then parses in short turns, so that the echo of
   * each key waits little behind it. Otherwise a flood parses at full speed.
   */
  typingElsewhere(terminalId: string): boolean {
    return this.lastInput.terminalId !== terminalId && performance.now() - this.lastInput.at < TYPING_MS;
  }

  private handleInput(terminalId: string, data: string): void {
    const terminal = this.live.get(terminalId);
    if (!terminal || terminal.widget.isDisposed) return;
    this.lastInput = { terminalId, at: performance.now() };
    terminal.channel.send(data, data.includes('\r') && this.hooks.hasKnownAgent(terminalId));
    useTerminalViewStore.getState().hideRestore(terminalId);
  }

  /**
   * Types a command line into the shell (initial and resume commands). Once written, an
   * initial command is cleared from the record and the terminal counts as running; a
   * failed write with `retry` lets the next ensuring pass type it again.
   */
  private typeCommand(terminalId: string, line: string, fromInit: boolean, retry: boolean): void {
    const terminal = this.live.get(terminalId);
    if (!terminal || terminal.widget.isDisposed) return;
    terminal.initCommandSent = line;
    terminal.channel.typeLine(line).then(
      () => {
        const store = useSessionStore.getState();
        if (fromInit) store.setSessionInitCommand(terminalId, undefined);
        store.updateSessionContinuity(terminalId, { agentStatus: 'running' });
      },
      () => {
        if (retry) terminal.initCommandSent = null;
      },
    );
  }

  // ---- "Restore" ---------------------------------------------------------------------

  /** Shows the saved text of the earlier run (display only) and types the resume command. */
  restore(terminalId: string): void {
    const terminal = this.live.get(terminalId);
    const session = record(terminalId);
    if (!terminal || terminal.widget.isDisposed || !session) return;
    const block = restoreBlockOf(session.previousScrollback);
    if (block) {
      // On a line of its own when the shell's prompt is on the last line, and behind any
      // output still waiting for the widget, so the order on screen is kept.
      terminal.channel.display((terminal.widget.cursorAfterText ? '\r\n' : '') + block);
    }
    const command = this.hooks.resumeCommand(session, folderOf(session) ?? undefined);
    if (command) this.typeCommand(terminalId, command, false, true);
    useTerminalViewStore.getState().hideRestore(terminalId);
  }

  // ---- sizing, focus, appearance -------------------------------------------------------

  private fit(terminal: LiveTerminal): void {
    this.sendSize(terminal, terminal.widget.fit());
  }

  private sendSize(terminal: LiveTerminal, size: WidgetSize | null): void {
    if (size) terminal.channel.resize(size.rows, size.cols);
  }

  /** Restarts the 50 ms debounce after which every visible widget is fitted. */
  requestResize(): void {
    if (this.resizeTimer) clearTimeout(this.resizeTimer);
    this.resizeTimer = setTimeout(() => {
      this.resizeTimer = null;
      for (const [id, t] of this.live) if (!t.widget.isDisposed && this.isVisible(id)) this.fit(t);
    }, RESIZE_DEBOUNCE_MS);
  }

  /** After the selected workspace or its terminals change: renderers and sizes. */
  selectionChanged(): void {
    for (const [id, t] of this.live) if (!this.isVisible(id)) t.widget.detachWebgl();
    this.later(() => {
      const fontSize = useTerminalFontStore.getState().fontSize;
      for (const [id, t] of this.live) {
        if (t.widget.isDisposed || !this.isVisible(id)) continue;
        t.widget.attachWebgl();
        // A font-size change made while it was hidden comes with the fit.
        t.widget.setFontSize(fontSize);
        this.fit(t);
        // Output that queued while the terminal was hidden was announced then; read it now.
        void t.channel.read();
      }
    }, 0);
  }

  /** Every terminal but the active one draws at its slower pace. */
  private paceWidgets(): void {
    const active = useSessionStore.getState().activeSessionId;
    for (const [id, t] of this.live) if (!t.widget.isDisposed) t.widget.setPaced(id !== active);
  }

  /**
   * The terminal takes the keyboard now, so that keys already on their way reach it, and
   * again in the next task when the default action of the press that made it active (a
   * press on a title row, say) has moved the focus to the page; it is fitted 100 ms later,
   * once its pane shows. A terminal without a widget yet takes the keyboard when its widget
   * exists.
   */
  private focusLater(terminalId: string): void {
    const t = this.live.get(terminalId);
    if (!t) {
      this.pendingFocus = terminalId;
      return;
    }
    if (t.widget.isDisposed) return;
    t.widget.focus();
    this.later(() => {
      if (!t.widget.isDisposed && keyboardIsFree()) t.widget.focus();
    }, 0);
    this.later(() => {
      if (!t.widget.isDisposed) this.fit(t);
    }, FOCUS_DELAY_MS);
  }



  /**
   * A new widget that was to take the keyboard takes it, if its terminal is still the
   * active one and nothing else has the keyboard meanwhile (a field the user went to, a
   * dialog).
   */
  private focusIfPending(terminalId: string): void {
    if (this.pendingFocus !== terminalId) return;
    this.pendingFocus = null;
    const t = this.live.get(terminalId);
    if (t && keyboardIsFree() && useSessionStore.getState().activeSessionId === terminalId) t.widget.focus();
  }

  private applyThemeToAll(): void {
    for (const t of this.live.values()) if (!t.widget.isDisposed) t.widget.applyPalette();
  }

  /**
   * The terminals take the latest font size in the next task: a held-down Ctrl+= queues many
   * steps, and they take only the size the last of them left (one resize of each shell).
   */
  private fontSizeChanged(): void {
    if (this.fontSizePending) return;
    this.fontSizePending = true;
    this.later(() => {
      this.fontSizePending = false;
      this.applyFontSize(useTerminalFontStore.getState().fontSize);
    }, 0);
  }

  /**
   * The new size for every visible widget, fitted (its shell told its new size); a hidden
   * one takes it when its workspace is shown, so a step costs only what is on screen.
   */
  private applyFontSize(size: number): void {
    const shown = [...this.live].filter(([id, t]) => !t.widget.isDisposed && this.isVisible(id)).map(([, t]) => t);
    const sizes = setFontSizes(shown.map((t) => t.widget), size);
    shown.forEach((t, i) => this.sendSize(t, sizes[i]));
  }

  private later(fn: () => void, ms: number): void {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
  }
}
