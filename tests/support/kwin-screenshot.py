"""What KWin shows on all outputs, as a PNG: kwin-screenshot.py FILE.

KWin answers org.kde.KWin.ScreenShot2 only to an executable that a desktop file names, so
tests/support/with-plasma-wayland.sh runs this with a copy of the Python interpreter of its own
(Debian's entry for the system's one names no such interface). KWin writes the raw image into a
pipe and describes it in the reply; ImageMagick makes the PNG.
"""
import os
import subprocess
import sys

from gi.repository import Gio, GLib


def main():
    out = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    try:
        reply, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
            "CaptureWorkspace", GLib.Variant("(a{sv}h)", ({}, 0)), None,
            Gio.DBusCallFlags.NONE, 10000, fds, None)
    except GLib.Error as error:
        sys.exit(f"kwin-screenshot: {error.message}")
    info = reply.unpack()[0]
    width, height, stride = info["width"], info["height"], info["stride"]
    # KWin writes the image from a thread of its own after it has replied.
    data = bytearray()
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        while len(data) < stride * height:
            chunk = pipe.read(stride * height - len(data))
            if not chunk:
                sys.exit("kwin-screenshot: the image ended early")
            data += chunk
    rows = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-",
                    "-define", "png:exclude-chunks=date,time", f"png:{out}"],
                   input=rows, check=True)


if __name__ == "__main__":
    main()
