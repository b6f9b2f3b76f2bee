/*
 * Answers platform calls from a map of pretend windows and from fields a test sets, with no real
 * window, timer or GL context behind them. A typical call first logs itself as text and then looks
 * its window up, so a call on an unknown handle is still recorded. isMinimised, clientSize, getDC
 * and the screen measures leave no entry. Events, waits and presented frames reach the test
 * through optional hooks, and the end of the program reaches it as an exception.
 */
#include "tests/support/fake/FakePlatform.h"

#include <algorithm>
#include <string>

#include "tests/support/GLRecorder.h"

namespace platform::fake {
namespace {

// Gives a new window a procedure that is not null, so the first setWindowProc has an old one to
// return.
std::int32_t defaultProc(WindowHandle, std::uint32_t, std::int32_t, std::int32_t) { return 0; }

// The comma depends on what has been written so far, not on the position: {"1", ""} gives "1,",
// but an empty first part leaves no comma behind, so {"", "5"} gives "5".
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ',';
        out += p;
    }
    return out;
}

// The wide parameter keeps unsigned 32-bit messages and flags positive in the log.
std::string str(long long v) { return std::to_string(v); }

}  // namespace

void FakePlatform::log(std::string text) { calls.push_back(std::move(text)); }

// Returns null for an unknown handle, which callers turn into a no-op or a failure answer. The
// pointer leads into the map and stays valid when other windows are added.
FakePlatform::Window* FakePlatform::find(WindowHandle w) {
    auto it = windows.find(w);
    return it == windows.end() ? nullptr : &it->second;
}

// Unlike createWindow, this leaves no log entry and the window is visible at once, with no events
// or parent. Both draw on the same handle counter, so their handles never collide.
WindowHandle FakePlatform::addForeignWindow(int width, int height) {
    WindowHandle h = nextHandle_++;
    Window win;
    win.width = width;
    win.height = height;
    win.visible = true;
    win.proc = defaultProc;
    windows[h] = win;
    return h;
}

bool FakePlatform::called(const std::string& prefix) const { return indexOf(prefix) >= 0; }

// rfind with position 0 can match only at the start of the text. Include the bracket to name one
// function: "setWindow" would match both setWindowProc and setWindowStateNormal.
int FakePlatform::indexOf(const std::string& prefix) const {
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

// The new window stays hidden until showWindow. The entry starts with the handle just given out,
// so the first window of 800 by 600 without a parent logs "createWindow(1001,0,800,600)".
WindowHandle FakePlatform::createWindow(WindowEvents* events, WindowHandle parent, int width, int height) {
    WindowHandle h = nextHandle_++;
    Window win;
    win.events = events;
    win.parent = parent;
    win.width = width;
    win.height = height;
    win.proc = defaultProc;
    windows[h] = win;
    log("createWindow(" + join({str(h), str(parent), str(width), str(height)}) + ")");
    return h;
}

void FakePlatform::showWindow(WindowHandle w, bool visible) {
    log("showWindow(" + join({str(w), visible ? "1" : "0"}) + ")");
    if (auto* win = find(w)) win->visible = visible;
}

void FakePlatform::moveWindow(WindowHandle w, int left, int top, int width, int height) {
    log("moveWindow(" + join({str(w), str(left), str(top), str(width), str(height)}) + ")");
    if (auto* win = find(w)) {
        win->left = left;
        win->top = top;
        win->width = width;
        win->height = height;
    }
}

void FakePlatform::setTitle(WindowHandle w, const std::string& title) {
    log("setTitle(" + join({str(w), title}) + ")");
    if (auto* win = find(w)) win->title = title;
}

void FakePlatform::setBorderless(WindowHandle w) {
    log("setBorderless(" + str(w) + ")");
    if (auto* win = find(w)) win->borderless = true;
}

void FakePlatform::setPointerStyle(WindowHandle w, int style) {
    log("setPointerStyle(" + join({str(w), str(style)}) + ")");
}

void FakePlatform::setWindowStateNormal(WindowHandle w) {
    log("setWindowStateNormal(" + str(w) + ")");
    if (auto* win = find(w)) win->minimised = false;
}

bool FakePlatform::isMinimised(WindowHandle w) {
    auto* win = find(w);
    return win && win->minimised;
}

Size FakePlatform::clientSize(WindowHandle w) {
    auto* win = find(w);
    return win ? Size{win->width, win->height} : Size{};
}

// Only the interval is stored; nothing here ever fires the timer.
void FakePlatform::startTimer(WindowHandle w, int intervalMs) {
    log("startTimer(" + join({str(w), str(intervalMs)}) + ")");
    if (auto* win = find(w)) win->timerMs = intervalMs;
}

// As the window systems' pumps: once the end is requested, nothing more is
// delivered.
void FakePlatform::processPendingEvents() {
    log("processPendingEvents()");
    if (onProcessEvents && !endRequested()) onProcessEvents();
}

// By default the clock only moves forward: a deadline of 500 with the clock at 800 leaves it at
// 800.
void FakePlatform::waitForEvents(std::int64_t untilMicros) {
    log("waitForEvents(" + std::to_string(untilMicros) + ")");
    // After an end request the wait returns at once, without running the hook or moving the clock.
    if (endRequested()) return;
    // Where a test scripts nothing, nothing comes: the wait lasts until its
    // deadline on the fake pacing clock.
    if (onWait) onWait(untilMicros);
    else glrec::recorder().pacingMicros = std::max(glrec::recorder().pacingMicros, untilMicros);
}

int FakePlatform::framesAfterTheEndRequest() const {
    // With no request logged this is the end of the list, so the count below runs over an empty
    // range and gives 0. With swapBuffers, requestEnd, keepFrameBack, swapBuffers the result is 2.
    const auto request =
        std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("requestEnd(", 0) == 0; });
    return static_cast<int>(std::count_if(request, calls.end(), [](const std::string& c) {
        return c.rfind("swapBuffers(", 0) == 0 || c.rfind("keepFrameBack(", 0) == 0;
    }));
}

// Only the log entry is added here; the request itself is left to the base class.
void FakePlatform::requestEnd(int status) {
    log("requestEnd(" + str(status) + ")");
    Platform::requestEnd(status);
}

// The declaration promises no return, and the throw keeps that promise. It unwinds through the
// code under test, so objects on its stack are destroyed on the way to the catch.
void FakePlatform::endProgram(int status) {
    log("endProgram(" + str(status) + ")");
    throw ProgramEnded{status};
}

Rect FakePlatform::screenRectPixels() { return screen; }
float FakePlatform::twipsPerPixelX() { return twipsX; }
float FakePlatform::twipsPerPixelY() { return twipsY; }

// The title is logged but not searched for among the windows; the answer is whatever the test put
// in foundWindow.
WindowHandle FakePlatform::findWindow(const std::string& title) {
    log("findWindow(" + title + ")");
    return foundWindow;
}

// On failure rect is left untouched. A test makes a window fail here by clearing its alive flag.
bool FakePlatform::getClientRect(WindowHandle w, Rect& rect) {
    log("getClientRect(" + str(w) + ")");
    auto* win = find(w);
    if (!win || !win->alive) return false;
    rect = Rect{0, 0, win->width, win->height};
    return true;
}

// The result is the former parent. A window without a parent also gives 0, so 0 alone does not
// tell success from failure.
WindowHandle FakePlatform::setParent(WindowHandle child, WindowHandle newParent) {
    log("setParent(" + join({str(child), str(newParent)}) + ")");
    auto* win = find(child);
    if (!win || !win->alive) return 0;
    WindowHandle old = win->parent;
    win->parent = newParent;
    return old;
}

// Returns the replaced procedure so the caller can chain to it or put it back. The alive flag is
// not consulted, so this also works on a window marked dead.
WndProc FakePlatform::setWindowProc(WindowHandle w, WndProc proc) {
    log("setWindowProc(" + str(w) + ")");
    auto* win = find(w);
    if (!win) return nullptr;
    WndProc old = win->proc;
    win->proc = proc;
    return old;
}

// wParam and lParam reach the procedure but not the log. A null procedure answers 0.
std::int32_t FakePlatform::callWindowProc(WndProc proc, WindowHandle w, std::uint32_t msg, std::int32_t wParam,
                                          std::int32_t lParam) {
    log("callWindowProc(" + join({str(w), str(msg)}) + ")");
    return proc ? proc(w, msg, wParam, lParam) : 0;
}

bool FakePlatform::isWindow(WindowHandle w) {
    log("isWindow(" + str(w) + ")");
    auto* win = find(w);
    return win && win->alive;
}

// Succeeds for unknown handles too, which the dialog needs: its handle 999 is not in the map.
bool FakePlatform::setTopmost(WindowHandle w) {
    log("setTopmost(" + str(w) + ")");
    if (auto* win = find(w)) win->topmost = true;
    return true;
}

// A running counter, as in the Windows call: hiding once from 0 returns -1, and each hide needs
// its own show.
int FakePlatform::showCursor(bool show) {
    cursorCount += show ? 1 : -1;
    log(std::string("showCursor(") + (show ? "1" : "0") + ")");
    return cursorCount;
}

// The window handle doubles as its device context, so the dc numbers in the log name windows.
DeviceContext FakePlatform::getDC(WindowHandle w) { return w; }

int FakePlatform::choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor& pfd) {
    log("choosePixelFormat(" +
        join({str(dc), str(pfd.nSize), str(pfd.dwFlags), str(pfd.cColorBits), str(pfd.cAlphaBits),
              str(pfd.cDepthBits)}) +
        ")");
    return pixelFormat;
}

bool FakePlatform::setPixelFormat(DeviceContext dc, int format, const PixelFormatDescriptor&) {
    log("setPixelFormat(" + join({str(dc), str(format)}) + ")");
    return true;
}

// Contexts count from 1, which leaves 0 to mean none in deleteContext and swapBuffers.
GLContextHandle FakePlatform::createContext(DeviceContext dc) {
    log("createContext(" + str(dc) + ")");
    return nextContext_++;
}

bool FakePlatform::makeCurrent(DeviceContext dc, GLContextHandle context) {
    log("makeCurrent(" + join({str(dc), str(context)}) + ")");
    currentContext = context;
    return true;
}

bool FakePlatform::deleteContext(GLContextHandle context) {
    log("deleteContext(" + str(context) + ")");
    return context != 0;
}

// The hook runs before the context is looked at, so a hook that changes currentContext also
// changes the answer.
bool FakePlatform::swapBuffers(DeviceContext dc) {
    log("swapBuffers(" + str(dc) + ")");
    if (onPresent) onPresent(true);
    return currentContext != 0;
}

void FakePlatform::keepFrameBack(DeviceContext dc) {
    log("keepFrameBack(" + str(dc) + ")");
    if (onPresent) onPresent(false);
}

DisplayTiming FakePlatform::displayTiming(DeviceContext dc) {
    log("displayTiming(" + str(dc) + ")");
    return display;
}

std::int32_t FakePlatform::changePassword(const std::string& provider, WindowHandle owner, std::int32_t reserved1,
                                          std::int32_t reserved2) {
    log("changePassword(" + join({provider, str(owner), str(reserved1), str(reserved2)}) + ")");
    return passwordResult;
}

void FakePlatform::shellExecute(const std::string& address) { log("shellExecute(" + address + ")"); }

// The description is copied because the caller's may be gone once this returns. onLoad comes last,
// when dialog and dialogEvents are already set, so a handler that closes the dialog at once leaves
// both null.
void FakePlatform::showDialog(const DialogDesc& desc, DialogEvents* events) {
    log("showDialog(" + desc.caption + ")");
    dialogCopy_ = desc;
    dialog = &dialogCopy_;
    dialogEvents = events;
    if (events) events->onLoad(999);
}

// The copied description is kept, so a reference taken while the dialog was open stays readable
// until the next showDialog.
void FakePlatform::closeDialog() {
    log("closeDialog()");
    dialog = nullptr;
    dialogEvents = nullptr;
}

// Returns at once with the dialog still open, so that a test can go on to click in it.
void FakePlatform::runUntilDialogsClosed() { log("runUntilDialogsClosed()"); }

}  // namespace platform::fake
