// Tells Ostavel which windows fill a whole output, each time that changes: native Wayland
// windows are out of reach of its X11 walk. Ostavel fills in the two names below when it
// writes this file, and takes the report only from the owner of org.kde.KWin.
var service = OSTAVEL_SERVICE;
var path = OSTAVEL_PATH;
var lastReport = null;

function text(value) {
    return value === undefined || value === null ? "" : String(value);
}

function report() {
    var windows = [];
    var clients = workspace.clientList();
    for (var i = 0; i < clients.length; ++i) {
        var client = clients[i];
        // A window on another desktop or minimized is not on screen, as on X11.
        if (!client.fullScreen || client.minimized ||
            !(client.onAllDesktops || client.desktop === workspace.currentDesktop))
            continue;
        // The output it fills; `client.output` cannot be read from a script in 5.27.
        var area = workspace.clientArea(KWin.FullScreenArea, client);
        windows.push({
            pid: client.pid,
            x: area.x,
            y: area.y,
            width: area.width,
            height: area.height,
            resourceClass: text(client.resourceClass),
            resourceName: text(client.resourceName),
            desktopFileName: text(client.desktopFileName)
        });
    }
    var json = JSON.stringify(windows);
    if (json === lastReport)
        return;
    lastReport = json;
    callDBus(service, path, "com.ostavel.KWinFullscreen", "Report", json);
}

function follow(client) {
    client.fullScreenChanged.connect(report);
    client.frameGeometryChanged.connect(report);
    client.desktopChanged.connect(report);
    client.minimizedChanged.connect(report);
}

var initial = workspace.clientList();
for (var i = 0; i < initial.length; ++i)
    follow(initial[i]);
workspace.clientAdded.connect(function (client) {
    follow(client);
    report();
});
workspace.clientRemoved.connect(report);
workspace.currentDesktopChanged.connect(report);
workspace.virtualScreenGeometryChanged.connect(report);
report();
