// Drops files on an X window as a file manager does (XDND version 5), for the real-display
// tests: xdotool can move the pointer but cannot drag files.
//
//   xdnd-drop WINDOW X Y FILE...   (WINDOW: the id xdotool prints; X, Y: on the screen)
//
// Exits 0 once the window has finished the drop and accepted it, 1 otherwise (10 s at most).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cctype>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Atoms {
  Atom aware, enter, position, status, drop, finished, selection, copy, uriList;
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        copy(XInternAtom(d, "XdndActionCopy", False)),
        uriList(XInternAtom(d, "text/uri-list", False)) {}
};

void Send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  const long data[5] = {l0, l1, l2, l3, l4};
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
  XSendEvent(d, target, False, NoEventMask, &e);
  XFlush(d);
}

// "file://" URIs with the bytes outside the unreserved set escaped.
std::string FileUri(const std::string& path) {
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: xdnd-drop WINDOW X Y FILE...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const Window target = Window(std::strtoul(argv[1], nullptr, 0));
  const long x = std::atol(argv[2]), y = std::atol(argv[3]);
  std::string uris;
  for (int i = 4; i < argc; ++i) uris += FileUri(argv[i]) + "\r\n";

  const Atoms atoms(d);
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, atoms.selection, source, CurrentTime);
  Send(d, target, atoms.enter, long(source), 5L << 24, long(atoms.uriList), 0, 0);
  Send(d, target, atoms.position, long(source), 0, (x << 16) | y, CurrentTime, long(atoms.copy));

  bool accepted = false, dropped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!XPending(d)) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == atoms.status && !dropped) {
      // The window answered the position: drop when it takes the files.
      if (!(e.xclient.data.l[1] & 1)) break;
      Send(d, target, atoms.drop, long(source), 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (e.type == SelectionRequest) {
      const XSelectionRequestEvent& request = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      reply.xselection.property = None;
      if (request.target == atoms.uriList) {
        XChangeProperty(d, request.requestor, request.property, atoms.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), int(uris.size()));
        reply.xselection.property = request.property;
      }
      XSendEvent(d, request.requestor, False, NoEventMask, &reply);
      XFlush(d);
    } else if (e.type == ClientMessage && e.xclient.message_type == atoms.finished) {
      accepted = e.xclient.data.l[1] & 1;
      break;
    }
  }
  XCloseDisplay(d);
  return accepted ? 0 : 1;
}
