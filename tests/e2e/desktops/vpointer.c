/* A pointer for a headless wlroots compositor (sway), which has no input device of its own:
   while this runs the seat has a pointer, so clients take pointer events. It moves and clicks
   as told, one command a line, on the FIFO named by its argument:
     move X Y        to a point of the WIDTH x HEIGHT output (VPOINTER_SIZE, default 1280x800)
     press B, release B   a button by its Linux code (272 left, 273 right, 274 middle)   */
#include "virtual-pointer-client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* iface,
                   uint32_t version) {
    (void)data, (void)version;
    if (!strcmp(iface, wl_seat_interface.name) && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    if (!strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name))
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

static uint32_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vpointer FIFO\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        perror("vpointer: no Wayland display");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    wl_display_roundtrip(display);
    if (!manager) {
        fprintf(stderr, "vpointer: the compositor offers no virtual pointers\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    unsigned w = 1280, h = 800;
    if (getenv("VPOINTER_SIZE")) sscanf(getenv("VPOINTER_SIZE"), "%ux%u", &w, &h);
    fprintf(stderr, "vpointer: ready\n");
    char line[128];
    for (;;) { /* the FIFO ends with each writer; open it again for the next */
        FILE* in = fopen(argv[1], "r");
        if (!in) {
            perror("vpointer: FIFO");
            return 1;
        }
        while (fgets(line, sizeof line, in)) {
            char cmd[16] = "";
            unsigned a = 0, b = 0;
            if (sscanf(line, "%15s %u %u", cmd, &a, &b) < 2) continue;
            if (!strcmp(cmd, "move"))
                zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), a, b, w, h);
            else if (!strcmp(cmd, "press") || !strcmp(cmd, "release"))
                zwlr_virtual_pointer_v1_button(pointer, now_ms(), a, !strcmp(cmd, "press"));
            else
                continue;
            zwlr_virtual_pointer_v1_frame(pointer);
            if (wl_display_roundtrip(display) < 0) {
                fprintf(stderr, "vpointer: the compositor is gone\n");
                return 1;
            }
        }
        fclose(in);
    }
}
