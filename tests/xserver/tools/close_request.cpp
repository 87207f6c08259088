// Asks the window manager to close a window, as a taskbar or pager asks (_NET_CLOSE_WINDOW),
// and returns once the window's program has handled the request the manager passed on
// (WM_DELETE_WINDOW), whatever it made of it:
//
//     close_request WINDOW-ID
//
// The manager handles its requests in order, so once it has answered a later one (the frame
// extents of a window of ours) it has sent the close on. The program handles its events in
// order too: once it has answered two pings (_NET_WM_PING) sent after that, the second one in
// a later turn of its event loop than the close, it has handled the close. Exits 0 then; 1
// when the window is gone before it answered, 2 on a usage error, 3 when nothing answers in
// time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr auto kTimeout = std::chrono::seconds(60);

bool windowGone = false;

int OnError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow)
        windowGone = true;
    return 0;
}

void SendToRoot(Display* display, Window about, Atom type, long first, long second) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Waits for an event that answers done; false when the time runs out or the window went.
bool WaitFor(Display* display, const std::function<bool(const XEvent&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        XSync(display, False);
        if (windowGone)
            return false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (done(event))
                return true;
        }
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 200);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_request WINDOW-ID\n");
        return 2;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || target == 0) {
        std::fprintf(stderr, "close_request: no display or no window\n");
        return 2;
    }
    XSetErrorHandler(OnError);
    const Window root = DefaultRootWindow(display);
    const Atom closeWindow = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    const Atom requestExtents = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom frameExtents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);

    // Pongs go to the root window.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    // A window of ours, never mapped, whose frame extents the manager is asked for.
    const Window own = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, own, PropertyChangeMask);

    // Source 2: a pager or taskbar, which the manager obeys as it obeys the user.
    SendToRoot(display, target, closeWindow, CurrentTime, 2);
    SendToRoot(display, own, requestExtents, 0, 0);
    if (!WaitFor(display, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == own &&
                   e.xproperty.atom == frameExtents;
        })) {
        std::fprintf(stderr, "close_request: the window manager did not answer\n");
        return windowGone ? 1 : 3;
    }
    for (long token = 1; token <= 2; ++token) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = token;
        event.xclient.data.l[2] = static_cast<long>(target);
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
        if (!WaitFor(display, [&](const XEvent& e) {
                return e.type == ClientMessage && e.xclient.message_type == protocols &&
                       static_cast<Atom>(e.xclient.data.l[0]) == ping &&
                       e.xclient.data.l[1] == token;
            })) {
            std::fprintf(stderr, "close_request: the window's program did not answer\n");
            return windowGone ? 1 : 3;
        }
    }
    XCloseDisplay(display);
    return 0;
}
