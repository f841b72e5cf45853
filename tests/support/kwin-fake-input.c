/* Input for tests through KWin's fake-input protocol, which KWin handles as a real device's: its
 * focus, its idle timer and its popups see it, unlike xdotool, which reaches XWayland clients
 * only. KWin offers the protocol only to an executable that a desktop file names with
 * X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input (tests/support/with-plasma-wayland.sh writes
 * it). Sends its arguments in order, in one go, and returns once KWin has read them:
 *
 *   kwin-fake-input EVENT...
 *     kCODE+ kCODE-   evdev key CODE pressed, released
 *     bCODE+ bCODE-   evdev button CODE (272 left, 273 right, 274 middle) pressed, released
 *     mX,Y            the pointer to X,Y in KWin's global coordinates
 *     rDX,DY          the pointer moved by DX,DY
 *
 * KWin's seat has a pointer and a keyboard only while some device exists, and each client of the
 * protocol is one: `kwin-fake-input --hold` stays connected, so that clients keep their pointer
 * and keyboard between two calls. It prints "input ready" once KWin has taken it.
 */
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake_input;

static void global_added(void* data, struct wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static int send_event(const char* event)
{
    unsigned code;
    char state;
    double x, y;
    if (sscanf(event, "k%u%c", &code, &state) == 2 && (state == '+' || state == '-'))
        org_kde_kwin_fake_input_keyboard_key(fake_input, code, state == '+');
    else if (sscanf(event, "b%u%c", &code, &state) == 2 && (state == '+' || state == '-'))
        org_kde_kwin_fake_input_button(fake_input, code, state == '+');
    else if (sscanf(event, "m%lf,%lf", &x, &y) == 2)
        org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
    else if (sscanf(event, "r%lf,%lf", &x, &y) == 2)
        org_kde_kwin_fake_input_pointer_motion(fake_input, wl_fixed_from_double(x),
                                               wl_fixed_from_double(y));
    else
        return -1;
    return 0;
}

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin-fake-input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "kwin-fake-input: KWin offers no fake input to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Ostavel tests", "test input");
    if (argc == 2 && strcmp(argv[1], "--hold") == 0) {
        if (wl_display_roundtrip(display) < 0)
            return 1;
        printf("input ready\n");
        fflush(stdout);
        while (wl_display_dispatch(display) >= 0) {
        }
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (send_event(argv[i]) != 0) {
            fprintf(stderr, "kwin-fake-input: cannot read the event %s\n", argv[i]);
            return 2;
        }
    }
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "kwin-fake-input: the display went away\n");
        return 1;
    }
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
