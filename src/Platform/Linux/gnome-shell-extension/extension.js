// Tells Ostavel, on the session bus, which monitors show a full-screen window and whose window
// it is. Under Wayland only the shell knows this for native Wayland windows; X11 sees XWayland
// ones alone. Read-only: one method without arguments and one signal, no code or commands taken.
//
// Legacy imports: GNOME Shell 43 and 44. Shell 45 loads only ES modules.
//
// It stays on while the screen is locked (unlock-dialog), so that a lock does not take its name
// off the bus and back each time.
'use strict';

const {Gio} = imports.gi;

const BUS_NAME = 'com.ostavel.ShellFullscreen';
const OBJECT_PATH = '/com/ostavel/ShellFullscreen';
const INTERFACE = `
<node>
  <interface name="com.ostavel.ShellFullscreen">
    <method name="GetFullscreenWindows">
      <arg name="windows" type="a(iiiisssi)" direction="out"/>
    </method>
    <signal name="FullscreenWindowsChanged"/>
  </interface>
</node>`;
// A reply stays small whatever the windows claim about themselves.
const MAX_WINDOWS = 16;
const MAX_TEXT = 255;

function text(value) {
    return typeof value === 'string' ? value.slice(0, MAX_TEXT) : '';
}

// Counts as the shell itself counts a monitor as full screen: a full-screen window, or an
// override-redirect one the size of a monitor.
function fillsMonitors(window) {
    return window.is_fullscreen() ||
        (window.is_override_redirect() && window.is_monitor_sized());
}

// For each monitor the shell calls full screen, the windows that fill it, front to back: the
// monitor's area (x, y, width, height, in the stage's coordinates, which are XWayland's root
// coordinates), the window's WM_CLASS (a Wayland window's app id), GTK application id,
// sandboxed app id and process (0 when unknown).
function fullscreenWindows() {
    const display = global.display;
    const workspace = global.workspace_manager.get_active_workspace();
    const windows = global.get_window_actors().map(actor => actor.meta_window).reverse();
    const found = [];
    for (let monitor = 0; monitor < display.get_n_monitors(); monitor++) {
        if (!display.get_monitor_in_fullscreen(monitor))
            continue;
        const area = display.get_monitor_geometry(monitor);
        for (const window of windows) {
            if (found.length >= MAX_WINDOWS)
                return found;
            if (!window || !fillsMonitors(window) || !window.showing_on_its_workspace() ||
                !window.located_on_workspace(workspace) ||
                !window.get_frame_rect().overlap(area))
                continue;
            const pid = window.get_pid();
            found.push([
                area.x, area.y, area.width, area.height,
                text(window.get_wm_class()),
                text(window.get_gtk_application_id()),
                text(window.get_sandboxed_app_id()),
                Number.isInteger(pid) && pid > 0 ? pid : 0,
            ]);
        }
    }
    return found;
}

class Extension {
    enable() {
        this._reported = JSON.stringify(fullscreenWindows());
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        const check = () => this._check();
        this._connections = [
            [global.display, global.display.connect('in-fullscreen-changed', check)],
            [global.display, global.display.connect('restacked', check)],
            [global.workspace_manager,
                global.workspace_manager.connect('active-workspace-changed', check)],
        ];
    }

    disable() {
        for (const [object, id] of this._connections)
            object.disconnect(id);
        this._connections = [];
        Gio.bus_unown_name(this._nameId);
        this._object.unexport();
        this._object = null;
    }

    GetFullscreenWindows() {
        return fullscreenWindows();
    }

    // One signal per change of what the method would answer; Ostavel then asks.
    _check() {
        const now = JSON.stringify(fullscreenWindows());
        if (now === this._reported)
            return;
        this._reported = now;
        this._object.emit_signal('FullscreenWindowsChanged', null);
    }
}

function init() {
    return new Extension();
}
