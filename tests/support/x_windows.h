#pragma once
// Another program's windows as the X server shows them, seen from outside
// as a window manager or a screen capture sees them: the close request a
// window manager sends, and whether a window shows a drawn picture.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <vector>

// What a window manager sends when its user closes the window
// (WM_PROTOCOLS with WM_DELETE_WINDOW).
inline void SendCloseRequest(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Whether the window is shown and holds a drawn picture: more than 16
// colours in every fourth pixel of every fourth row.
inline bool ShowsADrawnPicture(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                            static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  std::vector<unsigned long> seen;
  for (int y = 0; y < image->height && seen.size() <= 16; y += 4)
    for (int x = 0; x < image->width && seen.size() <= 16; x += 4) {
      const unsigned long pixel = XGetPixel(image, x, y);
      if (std::find(seen.begin(), seen.end(), pixel) == seen.end()) seen.push_back(pixel);
    }
  XDestroyImage(image);
  return seen.size() > 16;
}
