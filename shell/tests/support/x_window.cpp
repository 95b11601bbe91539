// What the smoke tests ask of the X server beyond xwininfo: a user's close click on a window (the
// WM_DELETE_WINDOW message a window manager sends), and a look at the pixels a window shows.
//
//   x_window close <window id>     asks the window to close
//   x_window pixels <window id>    prints {"width", "height", "colours", "hash"} of what it shows
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x_window close|pixels <window id>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  if (std::strcmp(argv[1], "close") == 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
  }
  if (std::strcmp(argv[1], "pixels") == 0) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return 1;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
      std::fprintf(stderr, "no image of the window\n");
      return 1;
    }
    std::set<unsigned long> colours;
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
        if (colours.size() < 100000) colours.insert(pixel);
        hash = (hash ^ pixel) * 1099511628211ull;
      }
    }
    std::printf("{\"width\":%d,\"height\":%d,\"colours\":%zu,\"hash\":\"%016llx\"}\n", image->width, image->height,
                colours.size(), static_cast<unsigned long long>(hash));
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
  }
  XCloseDisplay(display);
  return 2;
}
