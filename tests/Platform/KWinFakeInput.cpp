// Moves KWin's pointer by one step through org_kde_kwin_fake_input, as a person's input would, and
// exits once KWin has taken it. KWin offers that interface only to executables that a desktop entry
// names with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input. Exit status 3: not offered.
#include "fake-input-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <wayland-client.h>

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::perror("wl_display_connect");
        return 1;
    }
    org_kde_kwin_fake_input* fakeInput = nullptr;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t) {
            if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
                *static_cast<org_kde_kwin_fake_input**>(data) =
                    static_cast<org_kde_kwin_fake_input*>(
                        wl_registry_bind(registry, id, &org_kde_kwin_fake_input_interface, 1));
            }
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &fakeInput);
    if (wl_display_roundtrip(display) < 0)
        return 1;
    if (!fakeInput) {
        std::fprintf(stderr, "org_kde_kwin_fake_input is not offered to this program\n");
        return 3;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "Ostavel tests", "user input for idle tests");
    org_kde_kwin_fake_input_pointer_motion(fakeInput, wl_fixed_from_int(3), wl_fixed_from_int(2));
    const int result = wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return result < 0 ? 1 : 0;
}
