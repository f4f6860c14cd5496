// wx on a private Xvfb display for the tests of the setup program's views, and screenshots of windows.
#include "wx/WxTestSession.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "XvfbDisplay.h"

// Last: Xlib's macros (None, Status, Bool) would clash with the wx headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Under LeakSanitizer: GTK, GLib, fontconfig and friends keep process-lifetime caches that they never free.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by its name at run time. Each line is one pattern, and a
    // leak is dropped when a frame of its allocation stack matches, here by the library's name.
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\nleak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\nleak:libcairo.so\nleak:libX11.so\nleak:libatk-1.0.so\n"
           "leak:libatk-bridge-2.0.so\nleak:libdbus-1.so\nleak:libharfbuzz.so\nleak:libgdk_pixbuf-2.0.so\n";
}

namespace setup::testing {
namespace {

// The outcome of the one start per process: either started is true, or reason says why not. It
// also owns the X server that wx is connected to.
struct Session {
    bool started = false;
    std::string reason;
    CXvfbDisplay display;
};

// Never deleted, so the exit handler can still use it in whatever order static objects are
// destroyed.
Session& TheSession() {
    // Lives until the process ends; the X server stops with it.
    static Session* session = new Session;
    return *session;
}

// Gives the position of the mask's lowest set bit: 0xff00 gives 8. A mask of 0 gives 0; without
// that test the loop would never end.
int ShiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

bool StartGui(std::string* reason) {
    static bool tried = false;
    Session& session = TheSession();
    if (!tried) {
        // Set before the attempt, so a failure is remembered too and later tests skip at once
        // instead of waiting for a server again.
        tried = true;
        if (!session.display.Start()) {
            session.reason = session.display.Reason();
        } else {
            ::setenv("DISPLAY", session.display.Display().c_str(), 1);
            ::setenv("GDK_BACKEND", "x11", 1);
            ::setenv("NO_AT_BRIDGE", "1", 1);
            // The environment is set above because GTK reads it while wx starts. The app object is
            // installed first so that wxEntryStart uses it rather than creating one.
            wxApp::SetInstance(new wxApp());
            // Static, because the toolkit may keep pointers to the arguments after the start.
            static int argc = 1;
            static char name[] = "setup-gui-test";
            static char* argv[] = {name, nullptr};
            // The order counts: CallOnInit runs only once wxEntryStart has succeeded.
            if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
                session.reason = "wx could not start on the Xvfb display " + session.display.Display();
            } else {
                // Registers the PNG handler that SaveScreenshot needs for writing its file.
                wxInitAllImageHandlers();
                // Events are handled through an active loop, as the program's main loop would.
                wxEventLoopBase::SetActive(new wxGUIEventLoop);
                session.started = true;
                // Registered only after a successful start. wx is shut down before the server it
                // is connected to, since losing the display first would be an error to the
                // toolkit.
                std::atexit([] {
                    wxEntryCleanup();
                    TheSession().display.Stop();
                });
            }
        }
    }
    if (reason != nullptr) {
        *reason = session.reason;
    }
    return session.started;
}

// Runs rounds until the time is up, and the time is checked only between rounds, so a slow event
// handler can make the call longer.
void PumpEvents(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop->Pending()) {
            loop->Dispatch();
        }
        // Dispatch covers what comes from the display. This call delivers events queued inside the
        // program, such as those of CallAfter, and the idle step after it also deletes windows
        // given to Destroy.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        // Keeps the wait from using a full processor while nothing is pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::filesystem::path SaveScreenshot(wxWindow& window, const std::string& name) {
    window.Update();
    // Gives the window time to be mapped and drawn, since the picture is read from the screen and
    // not from wx.
    PumpEvents(200);
    // The picture comes from the X server itself: what the window shows on the (undecorated) screen.
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    if (display == nullptr) {
        return {};
    }
    const wxRect rect = window.GetScreenRect();
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    // Clips the window to the screen, because XGetImage fails for an area that reaches outside it.
    // On a screen 1280 wide, a window at x = -10 and 300 wide gives x = 0 and width 290; one at x
    // = 1200 gives width 80.
    const int x = std::max(rect.x, 0);
    const int y = std::max(rect.y, 0);
    const int width = std::min(rect.x + rect.width, screenWidth) - x;
    const int height = std::min(rect.y + rect.height, screenHeight) - y;
    std::filesystem::path path;
    // Zero or less means that the window lies wholly off the screen; the path then stays empty.
    if (width > 0 && height > 0) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image != nullptr) {
            wxImage picture(width, height);
            // The channel positions come from the image's own masks, not from a fixed layout. With
            // a red mask of 0xff0000 the shift is 16, and the pixel 0x336699 gives red 0x33. The
            // cast to a byte relies on channels of 8 bits, as the 24-bit screen has.
            const int redShift = ShiftOf(image->red_mask);
            const int greenShift = ShiftOf(image->green_mask);
            const int blueShift = ShiftOf(image->blue_mask);
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    picture.SetRGB(column, row,
                                   static_cast<unsigned char>((pixel & image->red_mask) >> redShift),
                                   static_cast<unsigned char>((pixel & image->green_mask) >> greenShift),
                                   static_cast<unsigned char>((pixel & image->blue_mask) >> blueShift));
                }
            }
            XDestroyImage(image);
            const std::filesystem::path folder = std::filesystem::path(TRW_SCREENSHOT_DIR);
            // Does nothing when the folder is already there, so each screenshot can call it.
            std::filesystem::create_directories(folder);
            path = folder / (name + ".png");
            if (!picture.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG)) {
                // A file that could not be written is reported like a picture that could not be
                // taken.
                path.clear();
            }
        }
    }
    XCloseDisplay(display);
    return path;
}

}  // namespace setup::testing
