/* Starts a program and watches its windows from outside, so that the program itself carries no
 * measuring code.
 *
 *   xwatch start --windows N [--timeout MS] [--settle MS] [--cwd DIR] -- PROGRAM [ARGS...]
 *       Time from exec until N top-level windows of the child are mapped and drawn, the CPU time
 *       the child has used by then, and its peak resident memory once it has been asked to stop.
 *   xwatch run --windows N --then CMD [--settle MS] [--cwd DIR] -- PROGRAM [ARGS...]
 *       Once the windows are drawn and have settled, runs CMD (WATCH_PID and WATCH_WINDOWS set),
 *       then stops the child; exits with CMD's status. For taking screenshots.
 *   xwatch idle --windows N --seconds S [--register CMD] [--settle MS] [--cwd DIR] -- PROGRAM ...
 *       As above, then runs CMD (a shell command; WATCH_PID and WATCH_WINDOWS are set) and waits
 *       for one of the windows to disappear, settles, and measures the child's CPU time and the
 *       area it redraws over S seconds.
 *   xwatch update --windows N --then CMD [--quiet MS] [--timeout MS] [--settle MS] [--cwd DIR] -- PROGRAM ...
 *       Once the windows are drawn and have settled, runs CMD (which changes what the program
 *       shows, say a file in the folder it watches) and times from CMD's end until the program's
 *       last redraw before QUIET ms (1000) pass without one; update_ms=-1 when nothing is redrawn
 *       within TIMEOUT ms (10000) of the change.
 *
 * "Drawn" means that at least half of the window's pixels on the screen differ from the black root: Qt windows
 * have no server-side background, so until the program paints, the window shows black.
 * Output is one line of key=value pairs on standard output. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_WINDOWS 256

struct watched {
    Window id;
    int pid_checked, ours, mapped, drawn;
    int width, height;
    Damage damage;
    long events;
    long long area;
    int x0, y0, x1, y1; /* bounding box of everything redrawn */
};

static Display *dpy;
static Window root;
static Atom net_wm_pid;
static int damage_event_base, damage_error_base;
static struct watched windows[MAX_WINDOWS];
static int window_count;
static pid_t child;
static int raw_damage; /* idle mode: report every drawing operation */

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ignore_errors(Display *d, XErrorEvent *e)
{
    (void)d;
    (void)e;
    return 0; /* windows come and go while we look at them */
}

static void die(const char *what)
{
    fprintf(stderr, "xwatch: %s\n", what);
    if (child > 0)
        kill(child, SIGKILL);
    exit(2);
}

static struct watched *find(Window id)
{
    for (int i = 0; i < window_count; ++i)
        if (windows[i].id == id)
            return &windows[i];
    return NULL;
}

static long window_pid(Window id)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(dpy, id, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 1 && format == 32)
        pid = (long)*(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

static void start_damage(struct watched *w)
{
    if (w->damage)
        return;
    w->damage = XDamageCreate(dpy, w->id, raw_damage ? XDamageReportRawRectangles : XDamageReportNonEmpty);
    w->x0 = w->y0 = 1 << 30;
    w->x1 = w->y1 = -1;
}

/* Whether pid is the child or runs under it (a program started through a wrapper script). */
static int from_child(long pid)
{
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        if (pid == child)
            return 1;
        char path[64], buf[512];
        snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *f = fopen(path, "r");
        if (!f)
            return 0;
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        buf[n] = 0;
        const char *p = strrchr(buf, ')');
        if (!p || sscanf(p + 2, "%*c %ld", &pid) != 1)
            return 0;
    }
    return 0;
}

static void on_mapped(struct watched *w)
{
    if (!w->pid_checked) {
        w->ours = from_child(window_pid(w->id));
        w->pid_checked = 1;
    }
    if (!w->ours)
        return;
    w->mapped = 1;
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w->id, &a)) {
        w->width = a.width;
        w->height = a.height;
    }
    start_damage(w);
}

static void track(Window id)
{
    if (find(id) || window_count == MAX_WINDOWS)
        return;
    struct watched *w = &windows[window_count++];
    memset(w, 0, sizeof *w);
    w->id = id;
    XSelectInput(dpy, id, StructureNotifyMask);
    XSync(dpy, False);
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, id, &a) && a.map_state == IsViewable)
        on_mapped(w); /* it was mapped before we listened */
}

static int count(int mapped_only, int drawn_only)
{
    int n = 0;
    for (int i = 0; i < window_count; ++i) {
        const struct watched *w = &windows[i];
        if (w->ours && (!mapped_only || w->mapped) && (!drawn_only || w->drawn))
            ++n;
    }
    return n;
}

static void handle(XEvent *e)
{
    if (e->type == CreateNotify && e->xcreatewindow.parent == root) {
        track(e->xcreatewindow.window);
    } else if (e->type == MapNotify) {
        struct watched *w = find(e->xmap.window);
        if (w)
            on_mapped(w);
    } else if (e->type == UnmapNotify) {
        struct watched *w = find(e->xunmap.window);
        if (w && w->ours && e->xunmap.event == w->id)
            w->mapped = w->drawn = 0;
    } else if (e->type == ConfigureNotify) {
        struct watched *w = find(e->xconfigure.window);
        if (w && e->xconfigure.event == w->id) {
            w->width = e->xconfigure.width;
            w->height = e->xconfigure.height;
        }
    } else if (e->type == DestroyNotify) {
        struct watched *w = find(e->xdestroywindow.window);
        if (w)
            w->mapped = w->drawn = w->ours = 0;
    } else if (e->type == damage_event_base + XDamageNotify) {
        XDamageNotifyEvent *d = (XDamageNotifyEvent *)e;
        struct watched *w = find(d->drawable);
        if (!w)
            return;
        if (!raw_damage) {
            XDamageSubtract(dpy, d->damage, None, None);
            return;
        }
        w->events++;
        w->area += (long long)d->area.width * d->area.height;
        if (d->area.x < w->x0) w->x0 = d->area.x;
        if (d->area.y < w->y0) w->y0 = d->area.y;
        if (d->area.x + d->area.width > w->x1) w->x1 = d->area.x + d->area.width;
        if (d->area.y + d->area.height > w->y1) w->y1 = d->area.y + d->area.height;
    }
}

/* Handles what the server has sent, waiting at most `wait_ms` for the first event. */
static void pump(double wait_ms)
{
    if (!XPending(dpy)) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        struct timeval tv = {(time_t)(wait_ms / 1000), (suseconds_t)((long)(wait_ms * 1000) % 1000000)};
        select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tv);
    }
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        handle(&e);
    }
}

/* Handles what the server sends for `ms`: the windows settle, or are watched for that long. */
static void pump_for(double ms)
{
    const double until = now_ms() + ms;
    while (now_ms() < until)
        pump(until - now_ms());
}

/* Looks at the part of the window that is on the screen: the server gives no image of the rest. */
static int has_content(struct watched *w)
{
    if (w->width <= 0 || w->height <= 0)
        return 0;
    int rx, ry;
    Window unused;
    if (!XTranslateCoordinates(dpy, w->id, root, 0, 0, &rx, &ry, &unused))
        return 0;
    const int x0 = rx < 0 ? -rx : 0, y0 = ry < 0 ? -ry : 0;
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    const int width = (rx + w->width > sw ? sw - rx : w->width) - x0;
    const int height = (ry + w->height > sh ? sh - ry : w->height) - y0;
    if (width <= 0 || height <= 0)
        return 0;
    XImage *img = XGetImage(dpy, w->id, x0, y0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    long lit = 0, total = (long)width * height;
    for (int y = 0; y < height; ++y) {
        if (img->bits_per_pixel == 32) {
            const unsigned int *row = (const unsigned int *)(img->data + (long)y * img->bytes_per_line);
            for (int x = 0; x < width; ++x)
                lit += (row[x] & 0xFFFFFF) != 0;
        } else {
            for (int x = 0; x < width; ++x)
                lit += (XGetPixel(img, x, y) & 0xFFFFFF) != 0;
        }
    }
    XDestroyImage(img);
    return lit * 2 >= total;
}

static void check_drawn(void)
{
    for (int i = 0; i < window_count; ++i) {
        struct watched *w = &windows[i];
        if (w->ours && w->mapped && !w->drawn && has_content(w))
            w->drawn = 1;
    }
}

static void spawn(char **argv, const char *cwd)
{
    child = fork();
    if (child < 0)
        die("fork failed");
    if (child == 0) {
        if (cwd && chdir(cwd) != 0)
            _exit(126);
        execvp(argv[0], argv);
        _exit(127);
    }
}

static int child_gone(void)
{
    int status;
    return waitpid(child, &status, WNOHANG) == child;
}

static void wait_windows(int wanted, double deadline)
{
    while (count(1, 1) < wanted) {
        if (now_ms() > deadline)
            die("timed out waiting for the windows");
        pump(1);
        check_drawn();
    }
}

static long stop_child(void)
{
    kill(child, SIGTERM);
    int status;
    struct rusage ru;
    const double deadline = now_ms() + 10000;
    for (;;) {
        pid_t r = wait4(child, &status, WNOHANG, &ru);
        if (r == child)
            break;
        if (now_ms() > deadline) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &ru);
            break;
        }
        pump(5); /* keep reading, or a program waiting on the server could stall */
    }
    child = 0;
    return ru.ru_maxrss;
}

static double cpu_ms(pid_t pid)
{
    clockid_t clock;
    struct timespec ts;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return -1;
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* utime + stime from /proc/PID/stat, in milliseconds (clock-tick resolution). */
static double stat_ms(pid_t pid)
{
    char path[64], buf[4096];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char *p = strrchr(buf, ')');
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    /* after the name: state(3) ... utime(14) stime(15) */
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

/* Context switches of all threads: how often the program wakes up. */
static long switches(pid_t pid)
{
    char path[96];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *d = opendir(path);
    if (!d)
        return -1;
    long total = 0;
    struct dirent *e;
    while ((e = readdir(d))) {
        if (e->d_name[0] == '.')
            continue;
        char file[300], line[256]; /* a task's name is at most 255 bytes */
        snprintf(file, sizeof file, "/proc/%d/task/%s/status", (int)pid, e->d_name);
        FILE *f = fopen(file, "r");
        if (!f)
            continue;
        while (fgets(line, sizeof line, f)) {
            long v;
            if (sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1 || sscanf(line, "nonvoluntary_ctxt_switches: %ld", &v) == 1)
                total += v;
        }
        fclose(f);
    }
    closedir(d);
    return total;
}

/* Runs CMD through the shell with WATCH_PID and WATCH_WINDOWS (the child's mapped windows) set,
 * reading the server meanwhile; returns its exit status. */
static int run_command(const char *cmd)
{
    char pidtext[32], ids[MAX_WINDOWS * 20] = "";
    snprintf(pidtext, sizeof pidtext, "%d", (int)child);
    for (int k = 0; k < window_count; ++k)
        if (windows[k].ours && windows[k].mapped)
            snprintf(ids + strlen(ids), sizeof ids - strlen(ids), "%s%lu", ids[0] ? " " : "", windows[k].id);
    setenv("WATCH_PID", pidtext, 1);
    setenv("WATCH_WINDOWS", ids, 1);
    XFlush(dpy);
    pid_t r = fork();
    if (r < 0)
        die("fork failed");
    if (r == 0) {
        execl("/bin/sh", "sh", "-c", cmd, (char *)NULL);
        _exit(127);
    }
    int status = 0;
    while (waitpid(r, &status, WNOHANG) == 0)
        pump(5);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}


static void usage(void)
{
    fprintf(stderr, "usage: xwatch start|idle|run|update --windows N [--timeout MS] [--settle MS] [--seconds S] "
                    "[--quiet MS] [--register CMD] [--then CMD] [--cwd DIR] -- PROGRAM [ARGS...]\n");
    exit(2);
}

/* What the command line asks for. */
struct options {
    int wanted;
    double timeout, settle, seconds, quiet;
    const char *reg, *then, *cwd;
    char **program;
};

static double startup_ms;     /* from exec until the windows were drawn */
static double startup_cpu_ms; /* the child's CPU time by then */

/* Starts the program and waits until its windows are drawn. */
static void launch(const struct options *o)
{
    dpy = XOpenDisplay(NULL);
    if (!dpy)
        die("cannot open the display");
    XSetErrorHandler(ignore_errors);
    root = DefaultRootWindow(dpy);
    net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    if (!XDamageQueryExtension(dpy, &damage_event_base, &damage_error_base))
        die("the display has no DAMAGE extension");
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double t0 = now_ms();
    char t0text[32];
    snprintf(t0text, sizeof t0text, "%.3f", t0);
    setenv("WATCH_T0", t0text, 1); /* lets a program that wants to say how long its own steps took */
    spawn(o->program, o->cwd);
    wait_windows(o->wanted, t0 + o->timeout);
    startup_ms = now_ms() - t0;
    startup_cpu_ms = cpu_ms(child);
}

static long redraws(void)
{
    long n = 0;
    for (int k = 0; k < window_count; ++k)
        n += windows[k].events;
    return n;
}

static int watch_start(const struct options *o)
{
    pump_for(o->settle);
    const long rss = stop_child();
    printf("startup_ms=%.2f startup_cpu_ms=%.2f maxrss_kb=%ld windows=%d\n", startup_ms, startup_cpu_ms, rss, o->wanted);
    return 0;
}

static int watch_run(const struct options *o)
{
    pump_for(o->settle);
    const int status = run_command(o->then);
    stop_child();
    return status;
}

static int watch_update(const struct options *o)
{
    pump_for(o->settle);
    long before = redraws();
    const double c0 = cpu_ms(child);
    if (run_command(o->then) != 0)
        die("the command that changes what the program shows failed");
    const double changed = now_ms();
    double last = -1, deadline = changed + (o->timeout < 10000 ? o->timeout : 10000);
    for (;;) {
        const double t = now_ms();
        if (t >= deadline)
            break;
        pump(deadline - t < 5 ? deadline - t : 5);
        const long seen = redraws();
        if (seen > before) { /* a redraw: wait for the next one, or for quiet */
            before = seen;
            last = now_ms();
            deadline = last + o->quiet;
        }
    }
    const double c1 = cpu_ms(child);
    const long rss = stop_child();
    printf("startup_ms=%.2f update_ms=%.2f update_cpu_ms=%.2f maxrss_kb=%ld\n", startup_ms,
           last < 0 ? -1.0 : last - changed, c1 - c0, rss);
    return 0;
}

static int watch_idle(const struct options *o)
{
    if (o->reg) {
        if (run_command(o->reg) != 0)
            die("the registration command failed");
        const double deadline = now_ms() + 10000;
        while (count(1, 0) >= o->wanted) {
            if (now_ms() > deadline)
                die("no window closed after the registration command");
            pump(5);
        }
    }
    pump_for(o->settle);
    if (child_gone())
        die("the program ended on its own");
    for (int k = 0; k < window_count; ++k) {
        windows[k].events = windows[k].area = 0;
        windows[k].x0 = windows[k].y0 = 1 << 30;
        windows[k].x1 = windows[k].y1 = -1;
    }
    const double c0 = cpu_ms(child), s0 = stat_ms(child);
    const long w0 = switches(child);
    pump_for(o->seconds * 1000);
    const double c1 = cpu_ms(child), s1 = stat_ms(child);
    const long w1 = switches(child);

    long events = 0;
    long long area = 0;
    char detail[4096] = "";
    for (int k = 0; k < window_count; ++k) {
        struct watched *w = &windows[k];
        if (!w->ours || !w->mapped)
            continue;
        events += w->events;
        area += w->area;
        if (w->events)
            snprintf(detail + strlen(detail), sizeof detail - strlen(detail), "%s0x%lx:%dx%d:box=%d,%d-%d,%d",
                     detail[0] ? ";" : "", w->id, w->width, w->height, w->x0, w->y0, w->x1, w->y1);
        else
            snprintf(detail + strlen(detail), sizeof detail - strlen(detail), "%s0x%lx:%dx%d:box=none",
                     detail[0] ? ";" : "", w->id, w->width, w->height);
    }
    const long rss = stop_child();
    printf("startup_ms=%.2f cpu_ms=%.3f stat_ms=%.0f switches=%ld damage_events=%ld damage_px=%lld maxrss_kb=%ld windows=%s\n",
           startup_ms, c1 - c0, s1 - s0, w1 - w0, events, area, rss, detail);
    return 0;
}

/* The modes: how long each lets the windows settle unless told, whether it counts every drawing
 * operation, and whether it needs --then. */
static const struct mode {
    const char *name;
    int (*watch)(const struct options *);
    double settle;
    int raw_damage, needs_then;
} modes[] = {
    {"start", watch_start, 500, 0, 0},
    {"run", watch_run, 500, 0, 1},
    {"idle", watch_idle, 2000, 1, 0},
    {"update", watch_update, 2000, 1, 1},
};

int main(int argc, char **argv)
{
    if (argc < 2)
        usage();
    const struct mode *mode = NULL;
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; ++m)
        if (!strcmp(argv[1], modes[m].name))
            mode = &modes[m];
    struct options o = {.wanted = 1, .timeout = 20000, .settle = -1, .seconds = 60, .quiet = 1000};
    int i = 2;
    for (; i < argc; ++i) {
        if (!strcmp(argv[i], "--")) {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            usage();
        if (!strcmp(argv[i], "--windows")) o.wanted = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--timeout")) o.timeout = atof(argv[++i]);
        else if (!strcmp(argv[i], "--settle")) o.settle = atof(argv[++i]);
        else if (!strcmp(argv[i], "--seconds")) o.seconds = atof(argv[++i]);
        else if (!strcmp(argv[i], "--quiet")) o.quiet = atof(argv[++i]);
        else if (!strcmp(argv[i], "--register")) o.reg = argv[++i];
        else if (!strcmp(argv[i], "--then")) o.then = argv[++i];
        else if (!strcmp(argv[i], "--cwd")) o.cwd = argv[++i];
        else usage();
    }
    if (i >= argc || !mode || (mode->needs_then && !o.then))
        usage();
    o.program = argv + i;
    if (o.settle < 0)
        o.settle = mode->settle;
    raw_damage = mode->raw_damage;

    launch(&o);
    return mode->watch(&o);
}
