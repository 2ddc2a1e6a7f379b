// A keyboard for weston's headless backend, which has none: loaded with
// --modules, it adds a seat with a keyboard and presses the keys written to
// the fifo named by SKIRMORA_WESTON_KEYS, a line each: "down CODE" or
// "up CODE", CODE a Linux input code (KEY_LEFTALT is 56). The seat is also
// what SDL's Wayland driver needs before it starts at all.
//
// The seat's calls are weston 10's own, exported by libweston but declared
// only in its private headers.
#include <errno.h>
#include <fcntl.h>
#include <libweston/libweston.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-server.h>

void weston_seat_init(struct weston_seat* seat, struct weston_compositor* ec, const char* seat_name);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key, enum wl_keyboard_key_state state,
                enum weston_key_state_update update_state);

struct keys {
  struct weston_seat seat;
  int fd;
  char line[256];
  size_t used;
};

static void press(struct keys* k, const char* line) {
  char what[8];
  unsigned code = 0;
  if (sscanf(line, "%7s %u", what, &code) != 2) return;
  struct timespec now;
  weston_compositor_get_time(&now);
  const int down = strcmp(what, "down") == 0;
  if (!down && strcmp(what, "up") != 0) return;
  notify_key(&k->seat, &now, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
             STATE_UPDATE_AUTOMATIC);
}

static int readable(int fd, uint32_t mask, void* data) {
  (void)mask;
  struct keys* k = data;
  for (;;) {
    const ssize_t n = read(fd, k->line + k->used, sizeof k->line - 1 - k->used);
    if (n <= 0) break;
    k->used += (size_t)n;
    k->line[k->used] = '\0';
    char* end;
    while ((end = strchr(k->line, '\n')) != NULL) {
      *end = '\0';
      press(k, k->line);
      k->used -= (size_t)(end + 1 - k->line);
      memmove(k->line, end + 1, k->used + 1);
    }
    if (k->used == sizeof k->line - 1) k->used = 0;  // a line too long for any command
  }
  return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
  (void)argc;
  (void)argv;
  const char* path = getenv("SKIRMORA_WESTON_KEYS");
  if (path == NULL || *path == '\0') {
    weston_log("weston_keys: SKIRMORA_WESTON_KEYS names no fifo\n");
    return -1;
  }
  struct keys* k = calloc(1, sizeof *k);
  if (k == NULL) return -1;
  // Read and write, so that a writer closing it is no end of file.
  k->fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (k->fd < 0) {
    weston_log("weston_keys: cannot open %s: %s\n", path, strerror(errno));
    free(k);
    return -1;
  }
  weston_seat_init(&k->seat, compositor, "skirmora-e2e");
  if (weston_seat_init_keyboard(&k->seat, NULL) < 0) return -1;
  wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), k->fd, WL_EVENT_READABLE, readable, k);
  weston_log("weston_keys: a keyboard reading %s\n", path);
  return 0;
}
