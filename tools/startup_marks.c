// Loaded into Clerivo with LD_PRELOAD by the benchmark's "timeline" and "restarts" parts:
// writes the monotonic time, in milliseconds, at points of the start-up and of the first
// second after it, and when the screen was first and last read, one "name milliseconds" line
// each to the file named by STARTUP_MARKS. Each point is a Qt, C or X library function that
// the program calls; the mark is written and the real function called. In a program with Qt
// linked in (the release build) its calls to Qt do not pass through here: only the C and X
// library points are marked there.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>

static double now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void mark_at(const char* what, double ms) {
    const char* path = getenv("STARTUP_MARKS");
    if (path == NULL) return;
    FILE* file = fopen(path, "a");
    if (file == NULL) return;
    fprintf(file, "%s %.3f\n", what, ms);
    fclose(file);
}

static void mark(const char* what) { mark_at(what, now_ms()); }

#define QT(symbol) dlvsym(RTLD_NEXT, symbol, "Qt_6")

// Runs after every library the program needs is loaded, before main.
__attribute__((constructor)) static void loaded(void) { mark("libraries-loaded"); }

void _ZN12QApplicationC1ERiPPci(void* self, int* argc, char** argv, int flags) {
    mark("application-begin");
    ((void (*)(void*, int*, char**, int))QT("_ZN12QApplicationC1ERiPPci"))(self, argc, argv, flags);
    mark("application-end");
}

void _ZN7QWidget13setWindowIconERK5QIcon(void* self, const void* icon) {
    mark("icon-set");
    ((void (*)(void*, const void*))QT("_ZN7QWidget13setWindowIconERK5QIcon"))(self, icon);
}

void _ZN14QPlainTextEditC2EP7QWidget(void* self, void* parent) {
    mark("console-begin");
    ((void (*)(void*, void*))QT("_ZN14QPlainTextEditC2EP7QWidget"))(self, parent);
    mark("console-end");
}

static int monitoringPicture;  // 1 once the monitoring picture is set, 2 once it is drawn

void _ZN6QLabel9setPixmapERK7QPixmap(void* self, const void* pixmap) {
    static int calls;
    ++calls;
    if (calls == 1) mark("default-picture-shown");
    if (calls == 2) {
        mark("monitoring-picture-set");
        monitoringPicture = 1;
    }
    ((void (*)(void*, const void*))QT("_ZN6QLabel9setPixmapERK7QPixmap"))(self, pixmap);
}

// The panel drawn at once after the monitoring picture is set.
void _ZN7QWidget7repaintEv(void* self) {
    ((void (*)(void*))QT("_ZN7QWidget7repaintEv"))(self);
    if (monitoringPicture == 1) {
        monitoringPicture = 2;
        mark("monitoring-picture-drawn");
    }
}

void _ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE(int ms, int type,
                                                                                      const void* receiver,
                                                                                      void* slot) {
    static int calls;
    if (calls++ == 0) mark("timer-armed");
    ((void (*)(int, int, const void*, void*))QT(
        "_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE"))(ms, type, receiver,
                                                                                            slot);
}

void _ZN7QWidget13showMinimizedEv(void* self) {
    mark("minimise-begin");
    ((void (*)(void*))QT("_ZN7QWidget13showMinimizedEv"))(self);
    mark("minimise-end");
}

static int swept;  // set at the sweep's process listing, which comes before every marker test

DIR* opendir(const char* name) {
    if (strcmp(name, "/proc") == 0 && !swept) {
        mark("process-listing");
        swept = 1;
    }
    return ((DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir"))(name);
}

// When the screen was read: the first time after the sweep (the first marker test's read of
// its pixel) and, written when this instance restarts, the last time.
static double lastCapture;

static void captured(void) {
    lastCapture = now_ms();
    if (swept == 1) {
        mark_at("first-marker-capture", lastCapture);
        swept = 2;
    }
}

// Every read of the screen is one pixel's image: the watch's, and the guided setup's, which
// the benchmark's instances never run (they find their coordinates).
XImage* XGetImage(Display* display, Drawable drawable, int x, int y, unsigned width, unsigned height,
                  unsigned long planes, int format) {
    XImage* image = ((XImage * (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int))
                         dlsym(RTLD_NEXT, "XGetImage"))(display, drawable, x, y, width, height, planes, format);
    captured();
    return image;
}

// The old instance starting the new one.
int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    if (lastCapture > 0) mark_at("last-capture", lastCapture);
    mark("spawn");
    return ((int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                     char* const[], char* const[]))dlsym(RTLD_NEXT, "posix_spawn"))(pid, path, actions, attributes,
                                                                                    argv, envp);
}

// The session bus connection that Qt's accessibility bridge makes at the first label.
void _ZN15QDBusConnection10sessionBusEv(void* result) {
    static int calls;
    if (calls == 0) mark("session-bus-begin");
    ((void (*)(void*))QT("_ZN15QDBusConnection10sessionBusEv"))(result);
    if (calls++ == 0) mark("session-bus-end");
}
