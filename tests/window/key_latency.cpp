// key-latency WINDOW KEY1 KEY2 COUNT: presses KEY1 and KEY2 in turn (X key
// names, through XTEST), COUNT presses in all, each at a random moment (the
// moments spread evenly over one pass of the game, 1/15 s, in random order,
// so that COUNT presses sample every phase of its tick alike), and
// measures how long the window's picture takes to change after the press,
// by polling the middle of the window with XShmGetImage every half
// millisecond. Prints one line per press (milliseconds), then
// "median P90 WORST" in milliseconds. A press whose picture has not changed
// after a second counts as 1000 ms. The window must hold still between
// presses; the key is let go once the picture has changed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(long(ms * 1000))); }

struct Grab {
    Display* dpy;
    Window win;
    XImage* image;
    XShmSegmentInfo shm;
    int x, y;
    size_t bytes;
};

bool grab(Grab& g) { return XShmGetImage(g.dpy, g.win, g.image, g.x, g.y, AllPlanes); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: key-latency WINDOW KEY1 KEY2 COUNT\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "key-latency: no display\n");
        return 1;
    }
    int ev, er, maj, min;
    if (!XShmQueryExtension(dpy) || !XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
        std::fprintf(stderr, "key-latency: the X server lacks MIT-SHM or XTEST\n");
        return 1;
    }
    const Window win = (Window)std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, win, &attr)) {
        std::fprintf(stderr, "key-latency: no window %s\n", argv[1]);
        return 1;
    }
    const KeyCode keys[2] = {XKeysymToKeycode(dpy, XStringToKeysym(argv[2])),
                             XKeysymToKeycode(dpy, XStringToKeysym(argv[3]))};
    const int count = std::atoi(argv[4]);
    if (!keys[0] || !keys[1] || count < 1) {
        std::fprintf(stderr, "key-latency: unknown key or count\n");
        return 2;
    }

    // The middle half of the window: where the hero stands, small enough
    // to copy in well under the polling period.
    Grab g{dpy, win, nullptr, {}, attr.width / 4, attr.height / 4, 0};
    const int w = attr.width / 2, h = attr.height / 2;
    g.image = XShmCreateImage(dpy, attr.visual, attr.depth, ZPixmap, nullptr, &g.shm, w, h);
    g.bytes = size_t(g.image->bytes_per_line) * size_t(h);
    g.shm.shmid = shmget(IPC_PRIVATE, g.bytes, IPC_CREAT | 0600);
    g.shm.shmaddr = g.image->data = (char*)shmat(g.shm.shmid, nullptr, 0);
    g.shm.readOnly = False;
    XShmAttach(dpy, &g.shm);
    XSync(dpy, False);
    shmctl(g.shm.shmid, IPC_RMID, nullptr);

    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    XSync(dpy, False);

    std::vector<char> before(g.bytes);
    std::mt19937 rng(std::random_device{}());
    // Press i waits (slot[i] + u) / count of a pass after the picture held
    // still, u uniform in [0, 1): random, yet no phase is sampled twice as
    // often as another, which a plain uniform draw of 40 would often do.
    const double pass_ms = 1000.0 / 15.0;
    std::vector<int> slot(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < slot.size(); ++i) slot[i] = int(i);
    std::shuffle(slot.begin(), slot.end(), rng);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    std::vector<double> took;
    for (int i = 0; i < count; ++i) {
        // A still picture first: two grabs 150 ms apart that agree.
        for (int tries = 0; tries < 20; ++tries) {
            grab(g);
            std::memcpy(before.data(), g.image->data, g.bytes);
            sleep_ms(150);
            grab(g);
            if (std::memcmp(before.data(), g.image->data, g.bytes) == 0) break;
        }
        sleep_ms((slot[size_t(i)] + within(rng)) * pass_ms / count);
        const KeyCode k = keys[i % 2];
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XFlush(dpy);
        const double t0 = now_ms();
        double t = t0;
        for (;;) {
            grab(g);
            t = now_ms();
            if (std::memcmp(before.data(), g.image->data, g.bytes) != 0 || t - t0 >= 1000) break;
            const double next = t + 0.5 - now_ms();
            if (next > 0) sleep_ms(next);
        }
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
        XFlush(dpy);
        took.push_back(std::min(t - t0, 1000.0));
        std::printf("%.1f\n", took.back());
        std::fflush(stdout);
        sleep_ms(100);
    }
    std::vector<double> s = took;
    std::sort(s.begin(), s.end());
    auto at = [&](double q) { return s[std::min(s.size() - 1, size_t(q * double(s.size())))]; };
    std::printf("%.1f %.1f %.1f\n", at(0.5), at(0.9), s.back());
    XShmDetach(dpy, &g.shm);
    shmdt(g.shm.shmaddr);
    XCloseDisplay(dpy);
    return 0;
}
