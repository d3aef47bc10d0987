// The overlay window under X11: an override-redirect window. No window manager manages it,
// so none ever gives it the keyboard focus on a click, and it stays above the managed
// windows, which the window manager restacks among themselves.
#include "overlay/overlay.h"

// Before Xlib, whose None macro would otherwise clash with the stop reason's None.

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/display_deadline_x11.h"
#include "overlay/font_pattern_x11.h"
#include "overlay/label_layout_x11.h"
#include "overlay/label_text.h"
#include "overlay/monitor_placement.h"
#include "overlay/monitors_x11.h"
#include "overlay/overlay_canvas_x11.h"
#include "overlay/overlay_layout.h"
#include "overlay/overlay_paint_x11.h"
#include "overlay/overlay_state.h"
#include "overlay/work_area_x11.h"

namespace {

// How long the server may take to answer: the connection, the window's creation, each pump.
constexpr int kDisplayDeadlineMs = 1000;
const char kClassName[] = "OrlendaRecordingOverlay";
// The pixel sizes the Windows build asks for at 96 DPI; the labels' may come out smaller.
constexpr int32_t kLabelPixelSize = 15;
constexpr int32_t kGlyphPixelSize = 23;

// What the overlay holds on the display besides the window and the fonts in OverlayState.
struct X11Overlay {
  Display* display;
  Window window;
  Visual* visual;
  Colormap colormap;
  Pixmap backBuffer;
  GC gc;
  XftDraw* draw;
  OverlayPalette palette;
  bool paletteAllocated;
  TextLayouts layouts;
  Atom protocols;
  Atom deleteWindow;
  Atom workAreaAtom;
  Atom currentDesktopAtom;
  int screen;
  OverlayPoint corner;
  bool watchdogRunning;
  bool repaintPending;  // the back buffer is to be painted anew and shown
  bool showPending;     // the back buffer is to be shown as it is
  bool raisePending;    // another window covers the overlay: raise it once more
  bool placePending;    // the screen or the work area changed: place the overlay anew
  // What the back buffer shows besides the waveform: a repaint while these hold paints the
  // waveform's strip alone.
  bool painted;
  bool paintedAnswered;
  bool paintedPaused;
};

X11Overlay gX11 = {};

// Set by the handlers below when the connection to the display is lost; the overlay is then
// dropped at the next pump, and the recording goes on without it.
bool gDisplayLost = false;

XErrorHandler gPreviousErrorHandler = nullptr;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;
bool gHandlersInstalled = false;
unsigned long gProtocolErrors = 0;

// Xlib's own handler prints the error and ends the process: a stale request must not end a
// recording. Creation checks the count.
int CountProtocolError(Display*, XErrorEvent*) {
  ++gProtocolErrors;
  return 0;
}

// Xlib's own I/O error handler prints a line on standard error, which carries only the
// recorder's lines, and ends the process before the exit handler below can run.
int NoteDisplayLost(Display*) {
  gDisplayLost = true;
  return 0;
}

// Returning here instead of exiting leaves the display marked broken: every later call on it
// returns at once, so the overlay can be released without the server.
void KeepRunningWithoutDisplay(Display* display, void*) {
  gDisplayLost = true;
  // Xlib took the display's user lock for the handlers; nothing else will release it.
  XUnlockDisplay(display);
}

void InstallHandlers(Display* display) {
  gPreviousErrorHandler = XSetErrorHandler(CountProtocolError);
  gPreviousIOErrorHandler = XSetIOErrorHandler(NoteDisplayLost);
  XSetIOErrorExitHandler(display, KeepRunningWithoutDisplay, nullptr);
  gHandlersInstalled = true;
}

void RestoreHandlers() {
  if (gHandlersInstalled) {
    XSetErrorHandler(gPreviousErrorHandler);
    XSetIOErrorHandler(gPreviousIOErrorHandler);
    gHandlersInstalled = false;
  }
}

// Xlib writes a refusing server's reason ("Authorization required, ...") on standard error,
// which carries only the recorder's own lines; the driver's warning says it all.
// A server that accepts the connection and never answers would hold up the start for good:
// the connection has a deadline.
Display* OpenDisplayQuietly() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) {
    dup2(null, STDERR_FILENO);
  }
  if (null >= 0) {
    close(null);
  }
  Display* display = OpenDisplayWithin(kDisplayDeadlineMs);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  return display;
}

Atom Intern(const char* name) {
  return XInternAtom(gX11.display, name, False);
}

// Reads a property of 32-bit cardinals; returns the count, 0 when there is none. The caller
// frees *values with XFree when it is not null.
unsigned long ReadCardinals(Window window, const char* name, long** values) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  *values = nullptr;
  const int status = XGetWindowProperty(gX11.display, window, Intern(name), 0, 1024, False,
                                        XA_CARDINAL, &type, &format, &count, &remaining, &data);
  if (status != Success || data == nullptr) {
    return 0;
  }
  if (type != XA_CARDINAL || format != 32) {
    XFree(data);
    return 0;
  }
  *values = reinterpret_cast<long*>(data);
  return count;
}

// The current desktop's work area as the window manager publishes it; the whole screen
// where it publishes none.
OverlayRect QueryWorkArea(int screen) {
  const Window root = RootWindow(gX11.display, screen);
  long* desktop = nullptr;
  const long current = ReadCardinals(root, "_NET_CURRENT_DESKTOP", &desktop) > 0 ? *desktop : -1;
  if (desktop != nullptr) {
    XFree(desktop);
  }
  long* areas = nullptr;
  const unsigned long count = ReadCardinals(root, "_NET_WORKAREA", &areas);
  OverlayRect workArea = {};
  const bool known = WorkAreaForDesktop(areas, count, current, &workArea);
  if (areas != nullptr) {
    XFree(areas);
  }
  return ChooseWorkArea(known, workArea, DisplayWidth(gX11.display, screen),
                        DisplayHeight(gX11.display, screen));
}

// A face of the family at a pixel size and weight, and one that has the given characters when
// the family lacks them.
XftFont* OpenFont(int screen, const char* family, double pixelSize, int weight,
                  const FcChar32* chars, int count) {
  FcPattern* pattern = OverlayFontPattern(family, pixelSize, weight, chars, count);
  if (pattern == nullptr) {
    return nullptr;
  }
  FcResult result = FcResultNoMatch;
  FcPattern* match = XftFontMatch(gX11.display, screen, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) {
    return nullptr;
  }
  XftFont* font = XftFontOpenPattern(gX11.display, match);  // owns the match from here
  if (font == nullptr) {
    FcPatternDestroy(match);
  }
  return font;
}

// The label font at the largest size up to the Windows build's at which the default texts fit
// their labels whole, whatever face fontconfig gives for the family.
XftFont* OpenLabelFont(int screen) {
  const OverlayRect label = ComputeLabelRects(kBaseDpi).first;
  const int32_t width = label.right - label.left;
  // The last size tried is kept: it is most often the one chosen, and matching a pattern
  // costs more than opening the face.
  XftFont* tried = nullptr;
  int32_t triedSize = 0;
  const int32_t size = FitLabelFontHeight(kLabelPixelSize, width, [&](int32_t height) {
    if (tried != nullptr) {
      ForgetFontLayouts(&gX11.layouts, tried);
      XftFontClose(gX11.display, tried);
    }
    tried = OpenFont(screen, kLabelFontFamily, height, kLabelFontWeight, nullptr, 0);
    triedSize = height;
    if (tried == nullptr) {
      return 0;  // no face at all: nothing to draw, whatever the size
    }
    return WidestDefaultLabel(&gX11.layouts, tried);
  });
  if (tried != nullptr && triedSize == size) {
    return tried;
  }
  if (tried != nullptr) {
    ForgetFontLayouts(&gX11.layouts, tried);
    XftFontClose(gX11.display, tried);
  }
  return OpenFont(screen, kLabelFontFamily, size, kLabelFontWeight, nullptr, 0);
}

void OpenFonts(int screen) {
  const FcChar32 glyphs[] = {0x2713, 0x00D7};  // the check mark and the multiplication sign
  gOverlayState.labelFont = OpenLabelFont(screen);
  gOverlayState.glyphFont =
      OpenFont(screen, kGlyphFontFamily, kGlyphPixelSize, FC_WEIGHT_REGULAR, glyphs, 2);
}

// The window's title is the first label's text: WM_NAME as ICCCM text (Latin-1 where it fits,
// compound text otherwise, UTF-8 where neither holds every character), _NET_WM_NAME in UTF-8.
// Latin-1 is written here: Xlib's conversion loads its locale tables, a third of a megabyte.
void SetWindowTitle(const std::string& title) {
  const Window w = gX11.window;
  char* list[] = {const_cast<char*>(title.c_str())};
  const Atom utf8 = Intern("UTF8_STRING");
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(title.data());
  const int length = static_cast<int>(title.size());
  XTextProperty name = {};
  std::string latin1;
  if (LatinOneText(title, &latin1)) {
    XChangeProperty(gX11.display, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()),
                    static_cast<int>(latin1.size()));
    // A positive answer counts the characters that it could not convert.
  } else if (Xutf8TextListToTextProperty(gX11.display, list, 1, XStdICCTextStyle, &name) ==
             Success) {
    XSetWMName(gX11.display, w, &name);
  } else {
    XChangeProperty(gX11.display, w, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
  }
  if (name.value != nullptr) {
    XFree(name.value);
  }
  XChangeProperty(gX11.display, w, Intern("_NET_WM_NAME"), utf8, 8, PropModeReplace, bytes, length);
}

void SetWindowProperties() {
  const Window w = gX11.window;
  SetWindowTitle(gOverlayState.options.title);

  XClassHint classHint;
  classHint.res_name = const_cast<char*>(kClassName);
  classHint.res_class = const_cast<char*>(kClassName);
  XSetClassHint(gX11.display, w, &classHint);

  // Never offered the focus, should a window manager or a compositor look at the window.
  XWMHints hints = {};
  hints.flags = InputHint | StateHint;
  hints.input = False;
  hints.initial_state = NormalState;
  XSetWMHints(gX11.display, w, &hints);
  const Atom type = Intern("_NET_WM_WINDOW_TYPE_NOTIFICATION");
  XChangeProperty(gX11.display, w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);

  gX11.protocols = Intern("WM_PROTOCOLS");
  gX11.deleteWindow = Intern("WM_DELETE_WINDOW");
  XSetWMProtocols(gX11.display, w, &gX11.deleteWindow, 1);
}

bool CreateWindowAndBuffer(int screen, OverlayPoint corner) {
  const Window root = RootWindow(gX11.display, screen);
  gX11.visual = DefaultVisual(gX11.display, screen);
  gX11.colormap = DefaultColormap(gX11.display, screen);
  const int depth = DefaultDepth(gX11.display, screen);

  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  attributes.background_pixmap = None;  // nothing cleared before a paint: no flicker
  // Visibility: without a window manager, a window mapped later covers the overlay.
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | VisibilityChangeMask;
  // A press must be ours, not the root's, so that the release comes back to this window.
  gX11.window = XCreateWindow(gX11.display, root, corner.x, corner.y, kOverlayWidth, kOverlayHeight,
                              0, depth, InputOutput, gX11.visual,
                              CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
  if (gX11.window == None) {
    return false;
  }
  gOverlayState.overlayWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(gX11.window));
  SetWindowProperties();

  gX11.backBuffer = XCreatePixmap(gX11.display, gX11.window, kOverlayWidth, kOverlayHeight,
                                  static_cast<unsigned int>(depth));
  // Copies from the back buffer never need a reply: no NoExpose event for each of them.
  XGCValues values = {};
  values.graphics_exposures = False;
  gX11.gc = XCreateGC(gX11.display, gX11.backBuffer, GCGraphicsExposures, &values);
  gX11.draw = XftDrawCreate(gX11.display, gX11.backBuffer, gX11.visual, gX11.colormap);
  gX11.paletteAllocated =
      AllocateOverlayPalette(gX11.display, gX11.visual, gX11.colormap, &gX11.palette);
  return gX11.gc != nullptr && gX11.draw != nullptr && gX11.paletteAllocated;
}

OverlayCanvas BackBufferCanvas() {
  return OverlayCanvas{gX11.display, gX11.backBuffer, gX11.gc,
                       gX11.draw,    &gX11.palette,   &gX11.layouts};
}

// The area to place the overlay in: a RandR monitor's rectangle within the work area. At the
// start that is the primary monitor's (else the first's) or the one under the pointer; later,
// placed at the pointer, the one that holds the overlay's centre.
OverlayRect PlacementArea(bool atStart) {
  const Window root = RootWindow(gX11.display, gX11.screen);
  const OverlayRect workArea = QueryWorkArea(gX11.screen);
  const std::vector<MonitorArea> monitors = QueryMonitors(gX11.display, root);
  const bool atPoint = gOverlayState.options.monitor == OverlayMonitor::Cursor;
  OverlayPoint point = {gX11.corner.x + kOverlayWidth / 2, gX11.corner.y + kOverlayHeight / 2};
  if (atStart && atPoint) {
    Window rootReturn = None;
    Window child = None;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(gX11.display, root, &rootReturn, &child, &point.x, &point.y, &windowX,
                       &windowY, &mask)) {
      point = OverlayPoint{-1, -1};  // the pointer is on another screen
    }
  }
  return ChooseOverlayArea(monitors, workArea, atPoint, point);
}

// Watches what moves the corner: RandR's screen and output changes, and the root's properties
// for the work area and the current desktop.
void SelectPlacementChanges() {
  const Window root = RootWindow(gX11.display, gX11.screen);
  gX11.workAreaAtom = Intern("_NET_WORKAREA");
  gX11.currentDesktopAtom = Intern("_NET_CURRENT_DESKTOP");
  SelectMonitorChanges(gX11.display, root);
  XSelectInput(gX11.display, root, PropertyChangeMask | StructureNotifyMask);
}

void PlaceAgain() {
  const OverlayPoint corner = PlaceOverlay(PlacementArea(false));
  gX11.placePending = false;
  if (corner.x != gX11.corner.x || corner.y != gX11.corner.y) {
    gX11.corner = corner;
    XMoveWindow(gX11.display, gX11.window, corner.x, corner.y);
  }
  XRaiseWindow(gX11.display, gX11.window);
}

void ShowBackBuffer(const OverlayRect& r) {
  XCopyArea(gX11.display, gX11.backBuffer, gX11.window, gX11.gc, r.left, r.top,
            static_cast<unsigned int>(r.right - r.left),
            static_cast<unsigned int>(r.bottom - r.top), r.left, r.top);
}

void ShowBackBuffer() {
  ShowBackBuffer(OverlayRect{0, 0, kOverlayWidth, kOverlayHeight});
  gX11.showPending = false;
}

// A tick changes the waveform alone; the labels and buttons are painted again only when
// what they show changed.
void Repaint() {
  const OverlayRect client = {0, 0, kOverlayWidth, kOverlayHeight};
  const bool answered = gOverlayState.actionTaken.load();
  const bool paused = gOverlayState.paused;
  gX11.repaintPending = false;
  if (gX11.painted && !gX11.showPending && answered == gX11.paintedAnswered &&
      paused == gX11.paintedPaused) {
    PaintWaveformStrip(BackBufferCanvas(), client);
    ShowBackBuffer(WaveformStrip(client));
    return;
  }
  PaintOverlay(BackBufferCanvas(), client);
  gX11.painted = true;
  gX11.paintedAnswered = answered;
  gX11.paintedPaused = paused;
  ShowBackBuffer();
}

// What the connection holds for this side and takes from it, in one poll: whether there is
// something to read (events, or the end of a lost connection), and whether a paint's
// requests can go out without waiting: a server that stopped reading fills the connection,
// and a write to it would hold up the main loop.
short PollConnection() {
  pollfd connection = {};
  connection.fd = ConnectionNumber(gX11.display);
  connection.events = POLLIN | POLLOUT;
  return poll(&connection, 1, 0) == 1 ? connection.revents : 0;
}

// Releases what exists, in the reverse order of its making, and closes the connection. The
// connection is cut first: the server frees a closed connection's window and resources by
// itself, and closing the display otherwise waits for the server's answer, which a server
// that stopped answering never gives, holding up the end of the recording. After that, as on
// a lost display, the calls only free this side's memory.
void ReleaseOverlay() {
  if (gX11.watchdogRunning) {
    StopDisplayWatchdog();
  }
  if (gX11.display != nullptr) {
    shutdown(ConnectionNumber(gX11.display), SHUT_RDWR);
    if (gX11.paletteAllocated) {
      FreeOverlayPalette(gX11.display, gX11.visual, gX11.colormap, &gX11.palette);
    }
    if (gX11.draw != nullptr) {
      XftDrawDestroy(gX11.draw);
    }
    if (gX11.gc != nullptr) {
      XFreeGC(gX11.display, gX11.gc);
    }
    if (gX11.backBuffer != None) {
      XFreePixmap(gX11.display, gX11.backBuffer);
    }
    if (gX11.window != None) {
      XDestroyWindow(gX11.display, gX11.window);
    }
    ReleaseTextLayouts(&gX11.layouts);
    if (gOverlayState.labelFont != nullptr) {
      XftFontClose(gX11.display, static_cast<XftFont*>(gOverlayState.labelFont));
    }
    if (gOverlayState.glyphFont != nullptr) {
      XftFontClose(gX11.display, static_cast<XftFont*>(gOverlayState.glyphFont));
    }
    XCloseDisplay(gX11.display);
  }
  RestoreHandlers();
  gX11 = X11Overlay{};
  gOverlayState.overlayWindow = nullptr;
  gOverlayState.labelFont = nullptr;
  gOverlayState.glyphFont = nullptr;
  gDisplayLost = false;
}

// Writes the action line for the first report only, and has the confirm button repainted grey.
void ReportAction(const char* name) {
  if (gOverlayState.actionTaken.exchange(true)) {
    return;
  }
  if (gOverlayState.callbacks.action != nullptr) {
    gOverlayState.callbacks.action(name);
  }
  RequestOverlayRepaint();
}

// Only the release decides, wherever the press was. The press's implicit grab brings the
// release here even off the window, with a point outside both buttons.
void HandleButtonRelease(const XButtonEvent& event) {
  if (event.button != Button1 || gOverlayState.actionTaken.load()) {
    return;
  }
  const char* action = HitTestButtons(OverlayRect{0, 0, kOverlayWidth, kOverlayHeight},
                                      OverlayPoint{event.x, event.y});
  if (action != nullptr) {
    ReportAction(action);
  }
}

// A close request from a window manager or a tool (as WM_CLOSE on Windows): the take is
// finished as STOP does; the window stays until the shut-down destroys it.
void HandleCloseRequest() {
  if (gOverlayState.callbacks.closeRequested != nullptr) {
    gOverlayState.callbacks.closeRequested();
  }
}

void HandleEvent(XEvent& event) {
  if (IsMonitorChange(&event)) {
    gX11.placePending = true;
    return;
  }
  switch (event.type) {
    case VisibilityNotify:
      if (event.xvisibility.window == gX11.window &&
          event.xvisibility.state != VisibilityUnobscured) {
        gX11.raisePending = true;
      }
      break;
    case PropertyNotify:
      if (event.xproperty.atom == gX11.workAreaAtom ||
          event.xproperty.atom == gX11.currentDesktopAtom) {
        gX11.placePending = true;
      }
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == RootWindow(gX11.display, gX11.screen)) {
        gX11.placePending = true;
      }
      break;
    case Expose:
      if (event.xexpose.count == 0) {
        gX11.showPending = true;
      }
      break;
    case ButtonRelease:
      HandleButtonRelease(event.xbutton);
      break;
    case ClientMessage:
      if (event.xclient.message_type == gX11.protocols && event.xclient.format == 32 &&
          static_cast<Atom>(event.xclient.data.l[0]) == gX11.deleteWindow) {
        HandleCloseRequest();
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool CreateOverlay(const OverlayOptions& options, const OverlayCallbacks& callbacks) {
  gOverlayState.callbacks = callbacks;
  if (!options.shown) {
    return false;
  }
  gOverlayState.options = options;
  gOverlayState.options.title = CleanLabelText(options.title);
  gOverlayState.options.status = CleanLabelText(options.status);
  gOverlayState.options.pausedStatus = CleanLabelText(options.pausedStatus);
  gX11.display = OpenDisplayQuietly();
  if (gX11.display == nullptr) {
    return false;
  }
  // Fontconfig reads its configuration and caches here, before the deadline below runs, and
  // only once a display answers: a run with none never pays for them.
  FcInit();
  InstallHandlers(gX11.display);
  gX11.watchdogRunning = StartDisplayWatchdog(ConnectionNumber(gX11.display));
  if (!gX11.watchdogRunning) {
    ReleaseOverlay();
    return false;
  }
  // Every request of the creation, round trips included, within one deadline.
  ArmDisplayWatchdog(kDisplayDeadlineMs);
  const unsigned long errorsBefore = gProtocolErrors;
  gX11.screen = DefaultScreen(gX11.display);
  // XRender's hold on the connection made before Xft's: XCloseDisplay undoes them newest
  // first, so Xft frees its fonts' glyph sets while XRender still knows the connection.
  // The other way round, freeing them enrols the closing connection with XRender afresh,
  // and a later take's connection at the same address would inherit that stale entry.
  int renderEvents = 0;
  int renderErrors = 0;
  XRenderQueryExtension(gX11.display, &renderEvents, &renderErrors);
  SelectPlacementChanges();
  // Opened before the window: the first paint, below, already draws with them.
  OpenFonts(gX11.screen);
  gX11.corner = PlaceOverlay(PlacementArea(true));
  if (gDisplayLost || !CreateWindowAndBuffer(gX11.screen, gX11.corner)) {
    ReleaseOverlay();
    return false;
  }
  XMapRaised(gX11.display, gX11.window);
  // Unmanaged, the window is viewable once the server has the map: the first paint shows.
  XSync(gX11.display, False);
  if (gDisplayLost || gProtocolErrors != errorsBefore) {
    ReleaseOverlay();
    return false;
  }
  Repaint();
  XFlush(gX11.display);
  DisarmDisplayWatchdog();
  if (gDisplayLost) {
    ReleaseOverlay();
    return false;
  }
  return true;
}

void DestroyOverlay() {
  ReleaseOverlay();
}

void PumpWindowMessages() {
  if (gX11.display == nullptr) {
    return;
  }
  // A server that stopped answering has the connection cut rather than hold up the tick.
  ArmDisplayWatchdog(kDisplayDeadlineMs);
  // Xlib is asked to read only when the socket has something, or it holds events read with
  // a reply: a quiet tick costs one poll. XPending reads what has arrived without waiting.
  const short revents = PollConnection();
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 ||
      XEventsQueued(gX11.display, QueuedAlready) > 0) {
    while (!gDisplayLost && XPending(gX11.display) > 0) {
      XEvent event;
      XNextEvent(gX11.display, &event);
      HandleEvent(event);
    }
  }
  const bool writable = !gDisplayLost && (revents & POLLOUT) != 0;
  if (writable && gX11.placePending) {
    PlaceAgain();
  } else if (writable && gX11.raisePending) {
    // Once a tick at most: two windows that each raise themselves when covered would
    // otherwise trade places as fast as the server allows.
    XRaiseWindow(gX11.display, gX11.window);
  }
  gX11.raisePending = false;
  if (writable && (gX11.repaintPending || gX11.showPending)) {
    if (gX11.repaintPending) {
      Repaint();
    } else {
      ShowBackBuffer();
    }
  }
  if (writable) {
    XFlush(gX11.display);
  }
  DisarmDisplayWatchdog();
  if (gDisplayLost) {
    ReleaseOverlay();
  }
}

void RequestOverlayRepaint() {
  if (gX11.window != None) {
    gX11.repaintPending = true;
  }
}
