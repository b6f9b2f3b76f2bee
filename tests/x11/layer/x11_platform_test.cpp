// The X11 platform layer against a real X server (run under with-xvfb.sh).
// A second connection plays the other clients: a preview host, another
// program's windows, a window manager, the user's keyboard and mouse.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <pthread.h>
#include <vector>

#include "platform/Clock.h"
#include "platform/posix/StopSignals.h"
#include "platform/x11/X11Platform.h"
#include "tests/x11/layer/GlRequest.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace platform;
using namespace std::chrono_literals;

// Keeps what a window reports to its owner. Assigning {} empties the record in place, so the
// window goes on reporting to the same object; it also drops tickAction.
struct Recorder : WindowEvents {
    std::vector<int> keyDowns, keyUps, characters;
    int moves = 0, mouseUps = 0, resizes = 0, closes = 0, ticks = 0;
    // Optional; run after the tick has been counted, so it can read `ticks` to decide whether to
    // pump again.
    std::function<void()> tickAction;

    void onKeyDown(int code) override { keyDowns.push_back(code); }
    void onKeyUp(int code) override { keyUps.push_back(code); }
    void onKeyPress(int character) override { characters.push_back(character); }
    void onMouseMove() override { ++moves; }
    void onMouseUp() override { ++mouseUps; }
    void onResize() override { ++resizes; }
    void onClose() override { ++closes; }
    void onTimer() override {
        ++ticks;
        if (tickAction) tickAction();
    }
    // Leaves out resizes, closes and ticks, so the close request that settle() sends does not
    // count as input.
    int inputCount() const {
        return static_cast<int>(keyDowns.size() + keyUps.size() + characters.size()) + moves + mouseUps;
    }
};

// What window procedures were sent; a WndProc is a plain function, so it is global.
struct Message {
    // The third argument of a procedure, between the message and lParam, is not kept.
    WindowHandle window;
    std::uint32_t msg;
    std::int32_t lParam;
};
// Shared by all tests of the fixture, hence emptied in SetUp.
std::vector<Message> messages;

// Returns 1 where otherProc returns 2 and the layer's own procedure 0, so a result tells which
// procedure answered.
std::int32_t recordingProc(WindowHandle w, std::uint32_t msg, std::int32_t, std::int32_t lParam) {
    messages.push_back({w, msg, lParam});
    return 1;
}
// Records nothing: a message sent while this one is installed leaves no trace in `messages`.
std::int32_t otherProc(WindowHandle, std::uint32_t, std::int32_t, std::int32_t) { return 2; }

// A negative lParam matches any value. WM_SIZE carries the width in the low 16 bits and the height
// in the high ones, so 64 by 32 is looked up as 64 | (32 << 16) = 2097216.
int countMessages(WindowHandle w, std::uint32_t msg, std::int32_t lParam = -1) {
    int n = 0;
    for (const Message& m : messages)
        if (m.window == w && m.msg == msg && (lParam < 0 || m.lParam == lParam)) ++n;
    return n;
}

// Two connections to one server are at work here: the layer's own, inside platform_, and other_.
// Requests on one have no fixed order with those on the other, so a test calls XSync after acting
// through other_ before it asks the layer, and uses pumpUntil or settle where the layer has to
// receive events first.
class X11PlatformTest : public testing::Test {
protected:
    // The server resets (dropping connections being made) whenever its last
    // client leaves; one connection held across the tests keeps it from doing so.
    static void SetUpTestSuite() { keepAlive_ = XOpenDisplay(nullptr); }
    // The suite may have failed to connect, and XCloseDisplay does not take a null display.
    static void TearDownTestSuite() {
        if (keepAlive_) XCloseDisplay(keepAlive_);
        keepAlive_ = nullptr;
    }

    // A failed ASSERT here skips the test body but still runs TearDown, which therefore copes with
    // either connection missing.
    void SetUp() override {
        std::string error;
        platform_ = x11::openX11Platform(error);
        ASSERT_NE(platform_, nullptr) << error;
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
        root_ = DefaultRootWindow(other_);
        messages.clear();
    }
    // The layer goes first, while the other client is still connected. Closing other_ then makes
    // the server destroy the windows that client made and drop its event selections, so a
    // pretended window manager does not reach into the next test.
    void TearDown() override {
        platform_.reset();
        if (other_) XCloseDisplay(other_);
    }

    // False creates an atom that does not exist yet. Atoms belong to the server, so a number
    // obtained on this connection equals the one the layer sees for the same name.
    Atom atom(const char* name) { return XInternAtom(other_, name, False); }

    // Pumps the layer until `done` holds; false when it never does.
    bool pumpUntil(const std::function<bool()>& done) {
        // The condition is tested after each round of the pump, about every 2 ms for up to 5
        // seconds. It may be called many times, so it must bear repeating; a condition that takes
        // an event off a queue does so in the call that returns true.
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            platform_->processPendingEvents();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // The key that gives `key`; one the keyboard map lacks is bound to a
    // spare key first, as a layout with it would have it.
    int keycodeOf(KeySym key) {
        // Xlib gives 0 for a keysym on no key; real keycodes start at 8, so 0 can stand for none
        // here and below.
        if (const int code = XKeysymToKeycode(other_, key)) return code;
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes(other_, &first, &last);
        // One flat array with perCode keysyms for each keycode. With first = 8 and perCode = 7,
        // the row of keycode 10 starts at (10 - 8) * 7 = 14 and ends before 21.
        KeySym* map = XGetKeyboardMapping(other_, static_cast<KeyCode>(first), last - first + 1, &perCode);
        int spare = 0;
        // Searches from the highest keycode down and takes the first whose whole row is NoSymbol,
        // so no key already in use is rebound.
        for (int code = last; code >= first && !spare; --code)
            if (std::all_of(map + (code - first) * perCode, map + (code - first + 1) * perCode,
                            [](KeySym k) { return k == NoSymbol; }))
                spare = code;
        XFree(map);
        KeySym levels[2];
        // The lower-case form goes on the plain level and the upper-case form on the shifted one,
        // so pressing the key without Shift gives the lower-case letter. A keysym without case
        // fills both levels alike.
        XConvertCase(key, &levels[0], &levels[1]);
        if (spare) XChangeKeyboardMapping(other_, spare, 2, levels, 1);
        // A round trip: the server has taken the new map before the caller fakes a press of this
        // key. With no spare key the result is 0, which the caller has to check.
        XSync(other_, False);
        return spare;
    }

    // The window belongs to the other client and starts unmapped. The request may still sit in
    // that connection's buffer on return, so sync before handing the window to the layer.
    Window foreignWindow(Window parent, int width, int height) {
        return XCreateSimpleWindow(other_, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                   0, 0);
    }

    // A close request from the other client, as a window manager sends it.
    void sendDeleteRequest(WindowHandle w) {
        // With format 32 the data travels in longs, whatever their size. An empty event mask makes
        // the server deliver the event to the client that created the window, which is the layer.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = static_cast<Window>(w);
        ev.xclient.message_type = atom("WM_PROTOCOLS");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
        XSendEvent(other_, static_cast<Window>(w), False, NoEventMask, &ev);
        XFlush(other_);
    }

    // Everything the other client caused before this has been delivered once
    // its close request, queued behind them, comes out as onClose.
    void settle(Recorder& events, WindowHandle w) {
        // Compared with the count so far, so settle can be used repeatedly on one recorder. The
        // window must have `events` as its owner, or the close is not counted here and the wait
        // runs out. A failed ASSERT leaves this helper but not the calling test.
        const int before = events.closes;
        sendDeleteRequest(w);
        ASSERT_TRUE(pumpUntil([&] { return events.closes > before; }));
    }

    // Asks the server rather than the layer. IsViewable needs the window and all its ancestors
    // mapped, so a window merely waiting for a window manager does not pass.
    bool viewable(WindowHandle w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(other_, static_cast<Window>(w), &a) && a.map_state == IsViewable;
    }

    static inline Display* keepAlive_ = nullptr;
    std::unique_ptr<Platform> platform_;
    Display* other_ = nullptr;
    Window root_ = None;
};

TEST_F(X11PlatformTest, OnceTheEndIsRequestedNothingMoreIsDeliveredAndEveryPumpReturnsAtOnce) {
    // The first of two close requests asks for the end and pumps again, as
    // the timer's handler does: the nested pump delivers nothing, nor does
    // any pump after it, the second close and the timer's ticks included.
    struct Ending : Recorder {
        Platform* platform = nullptr;
        int closesSeenNested = -1;
        void onClose() override {
            Recorder::onClose();
            platform->requestEnd(0);
            platform->processPendingEvents();
            closesSeenNested = closes;
        }
    } events;
    events.platform = platform_.get();
    const WindowHandle w = platform_->createWindow(&events, 0, 10, 10);
    platform_->startTimer(w, 1);
    sendDeleteRequest(w);
    sendDeleteRequest(w);
    XSync(other_, False);
    ASSERT_TRUE(pumpUntil([&] { return events.closes > 0; }));
    const int ticks = events.ticks;
    std::this_thread::sleep_for(50ms);
    platform_->processPendingEvents();
    const auto start = std::chrono::steady_clock::now();
    platform_->waitForEvents(pacingClockMicros() + 5000000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the wait returned at once";
    EXPECT_EQ(events.closes, 1);
    EXPECT_EQ(events.closesSeenNested, 1);
    EXPECT_EQ(events.ticks, ticks);
    EXPECT_EQ(platform_->endStatus(), 0);
}

// Covers three places a title can live: on a window of the layer, in WM_NAME on another client's
// top-level window, and in _NET_WM_NAME on a window inside a frame. The whole title has to match:
// a leading part such as "Sparks" or a trailing space finds nothing, reported as 0.
TEST_F(X11PlatformTest, FindWindowMatchesTopLevelTitlesOfEveryClientIgnoringCase) {
    const WindowHandle ours = platform_->createWindow(nullptr, 0, 10, 10);
    platform_->setTitle(ours, "Sparks Settings");
    const Window foreign = foreignWindow(root_, 10, 10);
    XStoreName(other_, foreign, "Other Client Window");
    // A window manager's frame: only the client window inside has WM_STATE.
    const Window frame = foreignWindow(root_, 30, 30);
    const Window framed = foreignWindow(frame, 10, 10);
    // Xlib wants format 32 properties as an array of long, even where a long has 64 bits; the
    // count of 2 is in elements, not bytes.
    const long normalState[2] = {NormalState, None};
    XChangeProperty(other_, framed, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normalState), 2);
    // X properties carry their own length, so the closing null is left out: 13 of the array's 14
    // bytes are sent.
    const char utf8Title[] = "Framed Client";
    XChangeProperty(other_, framed, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8Title), sizeof utf8Title - 1);
    // The layer searches over its own connection and would miss windows and titles still buffered
    // in this one.
    XSync(other_, False);

    const struct {
        const char* title;
        WindowHandle expected;
    } cases[] = {
        {"sparks settings", ours},
        {"SPARKS SETTINGS", ours},
        {"other CLIENT window", static_cast<WindowHandle>(foreign)},
        {"framed client", static_cast<WindowHandle>(framed)},
        {"Sparks", 0},
        {"Framed Client ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform_->findWindow(c.title), c.expected) << c.title;
}

TEST_F(X11PlatformTest, WindowsOfOtherClientsAreMeasuredUntilTheyAreDestroyed) {
    const Window foreign = foreignWindow(root_, 50, 20);
    XSync(other_, False);
    const auto handle = static_cast<WindowHandle>(foreign);
    EXPECT_FALSE(platform_->isWindow(0));
    EXPECT_TRUE(platform_->isWindow(handle));
    Rect rect;
    ASSERT_TRUE(platform_->getClientRect(handle, rect));
    EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}), (std::array{0, 0, 50, 20}));

    // The root is the desktop, never a host: no window, and no parent to take.
    const auto root = static_cast<WindowHandle>(root_);
    EXPECT_FALSE(platform_->isWindow(root));
    EXPECT_TRUE(platform_->isDesktopWindow(root)) << "yet it exists, and is said to be the desktop";
    EXPECT_FALSE(platform_->isDesktopWindow(handle));
    Rect rootRect{1, 2, 3, 4};
    EXPECT_FALSE(platform_->getClientRect(root, rootRect));
    EXPECT_EQ(rootRect.right, 3);
    const WindowHandle child = platform_->createWindow(nullptr, platform_->createWindow(nullptr, 0, 10, 10), 5, 5);
    EXPECT_EQ(platform_->setParent(child, root), 0);
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(other_, static_cast<Window>(child), &rootReturn, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_NE(parent, root_);

    XDestroyWindow(other_, foreign);
    XSync(other_, False);
    EXPECT_FALSE(platform_->isWindow(handle));
    Rect untouched{1, 2, 3, 4};
    EXPECT_FALSE(platform_->getClientRect(handle, untouched));
    EXPECT_EQ(untouched.right, 3);
    const WindowHandle surface = platform_->createWindow(nullptr, 0, 10, 10);
    EXPECT_EQ(platform_->setParent(surface, handle), 0);
    EXPECT_TRUE(platform_->isWindow(surface));  // still ours, still alive: the errors were survived
}

// The host belongs to another program and can vanish with our surface inside it. The first half
// embeds the surface and gives it a GL context; the second destroys the host and goes through
// calls a program may still make on the dead handle.
TEST_F(X11PlatformTest, SurfaceInAForeignHostOutlivesTheHostQuietly) {
    const Window host = foreignWindow(root_, 200, 150);
    XMapWindow(other_, host);
    XSync(other_, False);
    const WindowHandle surface = platform_->createWindow(nullptr, 0, 0, 0);
    platform_->setWindowProc(surface, recordingProc);
    EXPECT_EQ(platform_->clientSize(surface).width, 0);  // X makes it 1x1; 0 was asked

    // The result is the former parent, here the root; 0 is kept for failure, as the dead surface
    // shows further down.
    EXPECT_EQ(platform_->setParent(surface, static_cast<WindowHandle>(host)), static_cast<WindowHandle>(root_));
    Rect hostRect;
    ASSERT_TRUE(platform_->getClientRect(static_cast<WindowHandle>(host), hostRect));
    platform_->moveWindow(surface, 0, 0, hostRect.right, hostRect.bottom);
    platform_->showWindow(surface, true);
    // The size message has to carry the host's measures: 200 | (150 << 16) = 9830600.
    ASSERT_TRUE(pumpUntil([&] { return countMessages(surface, WM_SIZE, 200 | (150 << 16)) > 0; }));
    EXPECT_EQ(platform_->clientSize(surface).height, 150);
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(other_, static_cast<Window>(surface), &rootReturn, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, host);
    // The context is made from the device context, then made current with the window handle
    // itself: the layer takes either for the same window, and later calls rely on that too.
    const GLContextHandle context = platform_->createContext(platform_->getDC(surface));
    ASSERT_NE(context, 0);
    ASSERT_TRUE(platform_->makeCurrent(surface, context));

    XDestroyWindow(other_, host);  // the host program closed its preview pane
    // Destroying a window destroys its children on the server, including those of other clients,
    // so the surface is gone before the layer has heard of it. The layer finds out when it pumps.
    XSync(other_, False);
    ASSERT_TRUE(pumpUntil([&] { return countMessages(surface, WM_DESTROY) > 0; }));
    EXPECT_FALSE(platform_->isWindow(surface));
    // From here on the handle is dead. Calls without a result must do nothing, and the others must
    // report false or 0.
    platform_->showWindow(surface, true);
    platform_->moveWindow(surface, 0, 0, 10, 10);
    platform_->setTitle(surface, "gone");
    platform_->startTimer(surface, 1);
    EXPECT_FALSE(platform_->swapBuffers(surface));
    EXPECT_EQ(platform_->setParent(surface, 0), 0);
    EXPECT_FALSE(platform_->setTopmost(surface));
    EXPECT_EQ(platform_->createContext(surface), 0);
    platform_->processPendingEvents();
    // Exactly one, even after all those calls and another pump, so the procedure can release its
    // data on WM_DESTROY without doing it twice.
    EXPECT_EQ(countMessages(surface, WM_DESTROY), 1);
    // The context is still ours after its window has gone, and has to be released and deleted in
    // that order.
    EXPECT_TRUE(platform_->makeCurrent(0, 0));
    EXPECT_TRUE(platform_->deleteContext(context));
}

TEST_F(X11PlatformTest, AWindowOfNoSizeShowsNothingUntilItHasASize) {
    // X keeps such a window at 1x1; mapped, it would show as a dot on the screen.
    const WindowHandle w = platform_->createWindow(nullptr, 0, 0, 0);
    platform_->setParent(w, 0);
    // The wish to be shown is remembered although nothing can be mapped yet; the move below then
    // acts on it without a second showWindow.
    platform_->showWindow(w, true);
    platform_->clientSize(w);  // a round trip: the server has done all that was asked
    EXPECT_FALSE(viewable(w));
    platform_->moveWindow(w, 0, 0, 30, 20);
    EXPECT_TRUE(pumpUntil([&] { return viewable(w); }));
    // One side of 0 is enough to take the window off the screen. clientSize still answers with the
    // 0 that was asked, although X cannot hold a height below 1.
    platform_->moveWindow(w, 0, 0, 30, 0);
    EXPECT_TRUE(pumpUntil([&] { return !viewable(w); }));
    EXPECT_EQ(platform_->clientSize(w).height, 0);
    platform_->moveWindow(w, 0, 0, 30, 20);
    EXPECT_TRUE(pumpUntil([&] { return viewable(w); }));
    platform_->showWindow(w, false);
    platform_->moveWindow(w, 0, 0, 40, 20);
    // Again a round trip, so that a map wrongly sent by the move would have taken effect before
    // the check.
    platform_->clientSize(w);
    EXPECT_FALSE(viewable(w)) << "a hidden window stays hidden when it gets a size";
}

TEST_F(X11PlatformTest, KeysAndPointerBecomeWindowEvents) {
    Recorder events;
    const WindowHandle w = platform_->createWindow(&events, 0, 300, 200);
    platform_->setTopmost(w);  // with no window manager it raises itself and takes the focus when mapped
    platform_->showWindow(w, true);
    // Fake keys go to whichever window has the focus; pressed too early they would be lost to this
    // one.
    ASSERT_TRUE(pumpUntil([&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(other_, &focus, &revert);
        return focus == static_cast<Window>(w);
    }));

    // Keys the keyboard map lacks are bound while the layer runs: it must
    // follow the changed map.
    const struct {
        // Letters are expected as Unicode code points, so Cyrillic a is 0x430 and not a byte of
        // some character set. An empty list means the key is reported down and up but types
        // nothing.
        KeySym key;
        std::vector<int> characters;
    } keys[] = {
        {XK_a, {'a'}}, {XK_Escape, {27}}, {XK_Return, {'\r'}},      {XK_Shift_L, {}},        {XK_Left, {}},
        {XK_F1, {}},   {XK_Delete, {}},   {XK_Cyrillic_a, {0x430}}, {XK_EuroSign, {0x20AC}}, {XK_Greek_alpha, {0x3B1}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(XKeysymToString(k.key));
        // Each key starts from an empty record. That also sets `closes` back to 0, which settle
        // allows for by reading the count afresh.
        events = {};
        const int code = keycodeOf(k.key);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(other_, static_cast<unsigned>(code), True, 0);
        XTestFakeKeyEvent(other_, static_cast<unsigned>(code), False, 0);
        settle(events, w);
        // Down and up report the server's keycode, not the keysym, and once each; the keysym shows
        // up through the character alone.
        EXPECT_EQ(events.keyDowns, std::vector<int>{code});
        EXPECT_EQ(events.keyUps, std::vector<int>{code});
        EXPECT_EQ(events.characters, k.characters);
    }

    events = {};
    const int screen = DefaultScreen(other_);
    // The pointer stops at 20, 40, 60, 80 and 100, five motions, and each has to arrive as its own
    // event rather than being merged with the next.
    for (int x = 20; x <= 100; x += 20) XTestFakeMotionEvent(other_, screen, x, 50, 0);
    settle(events, w);
    EXPECT_EQ(events.moves, 5);

    events = {};
    // The press is settled by itself first. Sent together with the release, a press wrongly
    // reported as an event could not be told from it.
    XTestFakeButtonEvent(other_, 1, True, 0);
    settle(events, w);
    EXPECT_EQ(events.inputCount(), 0) << "a button press alone reports nothing";
    XTestFakeButtonEvent(other_, 1, False, 0);
    XTestFakeButtonEvent(other_, 3, True, 0);
    XTestFakeButtonEvent(other_, 3, False, 0);
    settle(events, w);
    EXPECT_EQ(events.mouseUps, 2);
    EXPECT_EQ(events.inputCount(), 2);

    // Wheel notches come as presses and releases of buttons 4 to 7: no release
    // of a mouse button. The back and forward buttons, 8 and 9, are buttons.
    events = {};
    for (unsigned button : {4u, 5u, 6u, 7u, 8u, 9u}) {
        XTestFakeButtonEvent(other_, button, True, 0);
        XTestFakeButtonEvent(other_, button, False, 0);
    }
    settle(events, w);
    // Of six buttons pressed and released, 4 to 7 are dropped and 8 and 9 remain. The total of 2
    // below shows that the dropped ones did not turn up as some other input.
    EXPECT_EQ(events.mouseUps, 2);
    EXPECT_EQ(events.inputCount(), 2);
}

TEST_F(X11PlatformTest, WindowProceduresGetMessagesAndCanBeReplaced) {
    EXPECT_EQ(platform_->setWindowProc(0x7ffffff, recordingProc), nullptr);  // not a window of ours
    const WindowHandle surface = platform_->createWindow(nullptr, 0, 20, 20);
    // setWindowProc hands back the procedure it replaces, so a caller can keep it and pass
    // messages on. The one a window starts with is not null and answers 0, as does calling no
    // procedure at all.
    const WndProc original = platform_->setWindowProc(surface, otherProc);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(platform_->callWindowProc(original, surface, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(platform_->callWindowProc(nullptr, surface, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(platform_->setWindowProc(surface, recordingProc), otherProc);
    // callWindowProc runs the procedure it is given, not the installed one: recordingProc is in
    // place by now, yet the answer is otherProc's 2.
    EXPECT_EQ(platform_->callWindowProc(otherProc, surface, WM_PAINT, 0, 0), 2);

    Recorder events;  // a window with an owner hears a close request as onClose instead
    const WindowHandle owned = platform_->createWindow(&events, 0, 20, 20);
    // Given the same procedure as `surface`, so the owner is the one difference between the two
    // when both get a close request.
    platform_->setWindowProc(owned, recordingProc);

    sendDeleteRequest(surface);
    sendDeleteRequest(owned);
    platform_->moveWindow(surface, 0, 0, 64, 32);
    platform_->showWindow(surface, true);
    // The four arrive in no promised order, and the close requests come over another connection,
    // so the test waits until all have been seen.
    ASSERT_TRUE(pumpUntil([&] {
        return countMessages(surface, WM_CLOSE) && countMessages(surface, WM_SIZE, 64 | (32 << 16)) &&
               countMessages(surface, WM_PAINT) && events.closes;
    }));
    // The owner has been told by now, so a WM_CLOSE to the procedure as well would mean one
    // request was reported twice.
    EXPECT_EQ(countMessages(owned, WM_CLOSE), 0);
    EXPECT_TRUE(platform_->isWindow(surface)) << "closing is the procedure's decision";
}

TEST_F(X11PlatformTest, TimersTickOnceInsideThePumpEvenWhenItNests) {
    Recorder first, second;
    const WindowHandle a = platform_->createWindow(&first, 0, 10, 10);
    const WindowHandle b = platform_->createWindow(&second, 0, 10, 10);
    platform_->startTimer(a, 40);
    platform_->startTimer(b, 40);
    // Five intervals of 40 ms pass without a pump. Timers have no thread of their own, so no tick
    // may have happened by then.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(first.ticks + second.ticks, 0);
    platform_->processPendingEvents();
    EXPECT_EQ(first.ticks, 1) << "several intervals late still gives one tick";
    EXPECT_EQ(second.ticks, 1);

    // Tick handlers that pump again (as drawing a frame may) must not get any
    // timer, their own or the other window's, fired twice for one interval.
    for (Recorder* r : {&first, &second})
        r->tickAction = [this, r] {
            if (r->ticks < 5) platform_->processPendingEvents();
        };
    // Longer than one interval of 40 ms, so both timers are due when the pump starts.
    std::this_thread::sleep_for(60ms);
    platform_->processPendingEvents();
    // One more tick each, 1 + 1 = 2, with the nested pumps included. A timer marked as done only
    // after its handler returned would fire again in the nested pump and give more.
    EXPECT_EQ(first.ticks, 2);
    EXPECT_EQ(second.ticks, 2);
}

// The frame loop's wait: until its deadline at the latest, cut short by
// whatever comes, served as the pump serves it.
TEST_F(X11PlatformTest, WaitForEventsLastsUntilTheDeadlineUnlessSomethingComes) {
    Recorder events;
    const WindowHandle w = platform_->createWindow(&events, 0, 10, 10);
    settle(events, w);
    auto waited = [this](std::int64_t micros) {
        const std::int64_t start = pacingClockMicros();
        platform_->waitForEvents(start + micros);
        return pacingClockMicros() - start;
    };

    // Nothing comes: it returns at the deadline, not before, and handles nothing.
    const int inputBefore = events.inputCount(), closesBefore = events.closes;
    EXPECT_GE(waited(150000), 150000);
    EXPECT_EQ(events.inputCount(), inputBefore);
    EXPECT_EQ(events.closes, closesBefore);
    // A deadline already passed: back at once, what was pending handled.
    sendDeleteRequest(w);
    XSync(other_, False);
    platform_->waitForEvents(pacingClockMicros() - 1000);
    EXPECT_EQ(events.closes, closesBefore + 1);

    // Another client's message in the middle of a long wait ends the wait.
    std::thread sender([this, w] {
        std::this_thread::sleep_for(100ms);
        sendDeleteRequest(w);
    });
    const std::int64_t forEvent = waited(30000000);
    sender.join();
    EXPECT_EQ(events.closes, closesBefore + 2);
    EXPECT_LT(forEvent, 10000000) << "the message should have ended the wait";

    // A timer falls due in the middle of a long wait: its tick is served then.
    platform_->startTimer(w, 100);
    const std::int64_t forTick = waited(30000000);
    EXPECT_EQ(events.ticks, 1);
    EXPECT_GE(forTick, 90000);
    EXPECT_LT(forTick, 10000000) << "the tick should have ended the wait";
}

TEST_F(X11PlatformTest, DisplayTimingTellsWhetherAContextDrawsOnTheWindow) {
    const WindowHandle w = platform_->createWindow(nullptr, 0, 64, 48);
    platform_->showWindow(w, true);
    ASSERT_TRUE(pumpUntil([&] { return viewable(w); }));
    const DeviceContext dc = platform_->getDC(w);
    EXPECT_FALSE(platform_->displayTiming(dc).drawable);
    EXPECT_FALSE(platform_->displayTiming(0).drawable);
    const PixelFormatDescriptor pfd = sparks::testing::rgbaDoubleBuffered();
    ASSERT_TRUE(platform_->setPixelFormat(dc, platform_->choosePixelFormat(dc, pfd), pfd));
    const GLContextHandle context = platform_->createContext(dc);
    ASSERT_TRUE(platform_->makeCurrent(dc, context));
    const DisplayTiming timing = platform_->displayTiming(dc);
    EXPECT_TRUE(timing.drawable);
    EXPECT_TRUE(timing.on) << "a server without DPMS has its monitor on";
    EXPECT_TRUE(timing.shown) << "nothing has been handed over yet";
    glClear(GL_COLOR_BUFFER_BIT);
    platform_->keepFrameBack(dc);
    EXPECT_TRUE(platform_->swapBuffers(dc));
    EXPECT_TRUE(platform_->makeCurrent(0, 0));
    EXPECT_TRUE(platform_->deleteContext(context));
}

// With the stand-in for a display with a refresh preloaded (the
// x11_refresh_* tests): the refresh, however the display tells it, and
// whether and when the last frame handed over was shown.
TEST_F(X11PlatformTest, DisplayTimingTellsTheRefreshAndWhenTheLastFrameWasShown) {
    const char* hz = std::getenv("SPARKS_TEST_REFRESH");
    if (!hz) GTEST_SKIP() << "runs with the display stand-in preloaded (the x11_refresh_* tests)";
    const int milliHz = static_cast<int>(std::lround(std::strtod(hz, nullptr) * 1000));
    const std::int64_t period = 1000000000LL / milliHz;
    const WindowHandle w = platform_->createWindow(nullptr, 0, 64, 48);
    platform_->showWindow(w, true);
    ASSERT_TRUE(pumpUntil([&] { return viewable(w); }));
    const DeviceContext dc = platform_->getDC(w);
    const PixelFormatDescriptor pfd = sparks::testing::rgbaDoubleBuffered();
    ASSERT_TRUE(platform_->setPixelFormat(dc, platform_->choosePixelFormat(dc, pfd), pfd));
    const GLContextHandle context = platform_->createContext(dc);
    ASSERT_TRUE(platform_->makeCurrent(dc, context));
    // Where only the swaps tell the refresh, they are measured first.
    for (int i = 0; i < 40; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        platform_->swapBuffers(dc);
    }
    EXPECT_NEAR(platform_->displayTiming(dc).refreshMilliHz, milliHz, milliHz / 100);

    for (int frame = 0; frame < 5; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        const std::int64_t called = pacingClockMicros();
        platform_->swapBuffers(dc);
        std::int64_t shownAt = 0;
        EXPECT_TRUE(pumpUntil([&] {
            const DisplayTiming timing = platform_->displayTiming(dc);
            shownAt = timing.shownAtMicros;
            return timing.shown;
        }));
        // The stand-in shows a frame at the first refresh after its swap was
        // called, on a grid of CLOCK_MONOTONIC; the swap's return tells it
        // where nothing else does, late by as much as the machine is busy.
        EXPECT_GE(shownAt, called) << "shown no sooner than the refresh after the swap";
        EXPECT_LE(shownAt, called + period + period / 4);
        const std::int64_t periodNanos = std::llround(1e9 / std::strtod(hz, nullptr));
        const std::int64_t off = shownAt * 1000 % periodNanos;
        EXPECT_LE(std::min(off, periodNanos - off), periodNanos / 4) << "on the refresh";
    }
    EXPECT_TRUE(platform_->makeCurrent(0, 0));
    EXPECT_TRUE(platform_->deleteContext(context));
    if (const char* counts = std::getenv("SPARKS_TEST_COUNTS")) {
        unsigned long long swaps = 0, clears = 0, blocked = 0;
        int interval = -1;
        if (FILE* f = std::fopen(counts, "r")) {
            EXPECT_EQ(std::fscanf(f, "%llu %llu %llu %d", &swaps, &clears, &blocked, &interval), 4);
            std::fclose(f);
        }
        EXPECT_EQ(interval, 1) << "the swap interval is set to one refresh";
    }
}

TEST_F(X11PlatformTest, ShowCursorCountsAndHidesThePointerBelowZero) {
    Recorder events;
    const WindowHandle w = platform_->createWindow(&events, 0, 100, 100);
    platform_->showWindow(w, true);
    ASSERT_TRUE(pumpUntil([&] { return viewable(w); }));
    // The server shows the cursor of the window under the pointer, so the pointer has to be inside
    // this window for the check to mean anything.
    XTestFakeMotionEvent(other_, DefaultScreen(other_), 50, 50, 0);
    settle(events, w);
    // Reads the cursor the server shows at this moment. A hidden pointer is expected as a cursor
    // of one fully transparent pixel, since X has no empty cursor.
    auto pointerBlank = [&] {
        XFixesCursorImage* image = XFixesGetCursorImage(other_);
        const bool blank = image && image->width == 1 && image->height == 1 && image->pixels[0] == 0;
        if (image) XFree(image);
        return blank;
    };
    // The count starts at 0 and the pointer shows while it is 0 or more. After two hides, at -2,
    // one show gives -1 and the pointer stays hidden; the second gives 0 and brings it back. The
    // last step ends at -1 because the check after the loop needs a hidden pointer.
    const struct {
        bool show;
        int count;
        bool blank;
    } steps[] = {{false, -1, true}, {false, -2, true}, {true, -1, true}, {true, 0, false},
                 {true, 1, false},  {false, 0, false}, {false, -1, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count);
        EXPECT_EQ(platform_->showCursor(step.show), step.count);
        // The count changes at once, but the new cursor reaches the server over the layer's
        // connection, so the picture may follow a little later.
        EXPECT_TRUE(pumpUntil([&] { return pointerBlank() == step.blank; }));
    }

    // A window made while the pointer is hidden hides it too.
    const WindowHandle later = platform_->createWindow(&events, 0, 100, 100);
    platform_->moveWindow(later, 200, 0, 100, 100);
    platform_->showWindow(later, true);
    ASSERT_TRUE(pumpUntil([&] { return viewable(later); }));
    // At x = 250 the pointer is inside the new window, which spans 200 to 300, and clear of the
    // first, which ends at 100.
    XTestFakeMotionEvent(other_, DefaultScreen(other_), 250, 50, 0);
    settle(events, later);
    EXPECT_TRUE(pumpUntil(pointerBlank));
}

TEST_F(X11PlatformTest, ScreenMeasuresFollowTheXftDpiResource) {
    const Rect screen = platform_->screenRectPixels();
    EXPECT_EQ(screen.left, 0);
    EXPECT_EQ(screen.top, 0);
    EXPECT_EQ(screen.right, DisplayWidth(other_, DefaultScreen(other_)));
    EXPECT_EQ(screen.bottom, DisplayHeight(other_, DefaultScreen(other_)));

    const struct {
        const char* resources;  // nullptr: no resource database at all
        // A twip is 1/1440 inch, so the value is 1440 / dpi: 192 gives 7.5 and 120 gives 12.
        // Without an Xft.dpi entry, 96 dpi is assumed and gives 15.
        float twips;
    } cases[] = {
        {nullptr, 15.0f},
        {"Xft.dpi:\t192\n", 7.5f},
        {"*background: grey\nXft.dpi: 120\nXft.antialias: 1\n", 12.0f},
        {"Xft.antialias: 1\n", 15.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources ? c.resources : "(none)");
        // The resource database is a text property on the root window. It changes while the layer
        // is connected, so the measures must be read anew and not remembered from the start.
        if (c.resources)
            XChangeProperty(other_, RootWindow(other_, 0), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources),
                            static_cast<int>(std::strlen(c.resources)));
        else XDeleteProperty(other_, RootWindow(other_, 0), XA_RESOURCE_MANAGER);
        XSync(other_, False);
        EXPECT_FLOAT_EQ(platform_->twipsPerPixelX(), c.twips);
        EXPECT_FLOAT_EQ(platform_->twipsPerPixelY(), c.twips);
    }
    // The property lives on the server and outlasts this client, so it is removed before another
    // test reads it.
    XDeleteProperty(other_, RootWindow(other_, 0), XA_RESOURCE_MANAGER);
    XSync(other_, False);
}

TEST_F(X11PlatformTest, GlContextDrawsIntoTheWindow) {
    const WindowHandle w = platform_->createWindow(nullptr, 0, 64, 48);
    platform_->showWindow(w, true);
    ASSERT_TRUE(pumpUntil([&] { return viewable(w); }));
    const DeviceContext dc = platform_->getDC(w);

    const PixelFormatDescriptor pfd = sparks::testing::rgbaDoubleBuffered();
    const int format = platform_->choosePixelFormat(dc, pfd);
    ASSERT_NE(format, 0);
    EXPECT_TRUE(platform_->setPixelFormat(dc, format, pfd));
    EXPECT_FALSE(platform_->setPixelFormat(dc, format + 1, pfd));
    PixelFormatDescriptor colourIndex = pfd;
    colourIndex.iPixelType = 1;
    EXPECT_EQ(platform_->choosePixelFormat(dc, colourIndex), 0);
    EXPECT_EQ(platform_->choosePixelFormat(0, pfd), 0);

    EXPECT_FALSE(platform_->swapBuffers(dc)) << "no context has been made current on it";
    EXPECT_FALSE(platform_->displayTiming(dc).drawable) << "nothing can draw on it yet";
    const GLContextHandle context = platform_->createContext(dc);
    ASSERT_NE(context, 0);
    ASSERT_TRUE(platform_->makeCurrent(dc, context));
    EXPECT_TRUE(platform_->displayTiming(dc).drawable);

    // The GL front buffer reads back black on Xvfb, so read what X shows.
    auto shownColour = [&] {
        std::array<unsigned long, 3> rgb{};
        XImage* image = XGetImage(other_, static_cast<Window>(w), 32, 24, 1, 1, AllPlanes, ZPixmap);
        if (!image) return rgb;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
        for (std::size_t i = 0; i < 3; ++i) rgb[i] = (pixel & masks[i]) == masks[i] ? 255 : (pixel & masks[i]) ? 1 : 0;
        XDestroyImage(image);
        return rgb;
    };
    const struct {
        float r, g, b;
        std::array<unsigned long, 3> shown;
    } frames[] = {{1, 0, 0, {255, 0, 0}}, {0, 1, 0, {0, 255, 0}}, {0, 0, 1, {0, 0, 255}}};
    for (const auto& f : frames) {
        glViewport(0, 0, 64, 48);
        glClearColor(f.r, f.g, f.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ASSERT_TRUE(platform_->swapBuffers(dc));
        glFinish();
        EXPECT_TRUE(pumpUntil([&] { return shownColour() == f.shown; })) << f.r << f.g << f.b;
    }

    EXPECT_TRUE(platform_->makeCurrent(0, 0));
    EXPECT_TRUE(platform_->deleteContext(context));
    EXPECT_FALSE(platform_->deleteContext(context));
    EXPECT_FALSE(platform_->deleteContext(0));
}

TEST_F(X11PlatformTest, UnderAWindowManagerTopmostAndFullScreenGoThroughEwmh) {
    // The other client poses as a window manager: a check window naming
    // itself, and map requests and state messages redirected to it.
    const Window check = foreignWindow(root_, 1, 1);
    // The EWMH sign of a running manager: a property on the root names the check window, and the
    // check window names itself in the same property. A leftover from a manager that has died
    // fails the second half.
    const Atom supportingCheck = atom("_NET_SUPPORTING_WM_CHECK");
    for (Window w : {root_, check})
        XChangeProperty(other_, w, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    // From now on a map request for a child of the root goes to this client, and the window stays
    // unmapped until this client maps it. The server grants this selection to one client at a
    // time.
    XSelectInput(other_, root_, SubstructureRedirectMask);
    XSync(other_, False);
    // Takes the first event of the wanted type and leaves others queued. The layer is pumped while
    // waiting, so that its requests go out.
    auto nextRedirected = [&](int type, XEvent& ev) {
        return pumpUntil([&] { return XCheckTypedEvent(other_, type, &ev); });
    };
    // The property's atoms, or an empty list when it is not set. Xlib returns format 32 data as
    // longs, which is why the bytes are read that way, and the memory has to be freed by the
    // caller.
    auto states = [&](Window w) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<Atom> result;
        if (XGetWindowProperty(other_, w, atom("_NET_WM_STATE"), 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            const long* values = reinterpret_cast<const long*>(data);
            result.assign(values, values + count);
        }
        if (data) XFree(data);
        return result;
    };

    const Rect screen = platform_->screenRectPixels();
    const WindowHandle full = platform_->createWindow(nullptr, 0, 10, 10);
    platform_->setBorderless(full);
    // Borderless and as large as the screen: together these are what has to be announced as full
    // screen.
    platform_->moveWindow(full, 0, 0, screen.right, screen.bottom);
    platform_->setTopmost(full);
    platform_->showWindow(full, true);
    XEvent ev{};
    ASSERT_TRUE(nextRedirected(MapRequest, ev));
    EXPECT_EQ(ev.xmaprequest.window, static_cast<Window>(full));
    std::vector<Atom> expected{atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_FULLSCREEN")};
    // Read from the property, which is where the states have to stand before the window is mapped.
    // Both lists are sorted because the order of the atoms carries no meaning.
    std::vector<Atom> asked = states(static_cast<Window>(full));
    std::sort(expected.begin(), expected.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, expected);
    XWindowAttributes attrs{};
    XGetWindowAttributes(other_, static_cast<Window>(full), &attrs);
    EXPECT_FALSE(attrs.override_redirect) << "a window manager is there to stack it";

    const WindowHandle framed = platform_->createWindow(nullptr, 0, 10, 10);
    platform_->showWindow(framed, true);
    ASSERT_TRUE(nextRedirected(MapRequest, ev));
    // Plays the manager's part and grants the request. Without this the window would stay unmapped
    // and the next call would be the case before the map again.
    XMapWindow(other_, ev.xmaprequest.window);
    XSync(other_, False);
    EXPECT_TRUE(states(static_cast<Window>(framed)).empty());
    platform_->setTopmost(framed);  // after the map, the window manager is asked
    ASSERT_TRUE(nextRedirected(ClientMessage, ev));
    EXPECT_EQ(ev.xclient.window, static_cast<Window>(framed));
    EXPECT_EQ(ev.xclient.message_type, atom("_NET_WM_STATE"));
    // In this message the first value is the action and the second the state it applies to.
    EXPECT_EQ(ev.xclient.data.l[0], 1);  // add
    EXPECT_EQ(static_cast<Atom>(ev.xclient.data.l[1]), atom("_NET_WM_STATE_ABOVE"));

    // The window manager minimises it; restoring maps it again, through the manager.
    XUnmapWindow(other_, static_cast<Window>(framed));
    // WM_STATE holds the state and an icon window, here none.
    const long iconic[2] = {IconicState, None};
    XChangeProperty(other_, static_cast<Window>(framed), atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(iconic), 2);
    XSync(other_, False);
    EXPECT_TRUE(platform_->isMinimised(framed));
    // `full` is not mapped either, since its request was not granted, but nothing marked it
    // iconic: being off the screen is not enough to count as minimised.
    EXPECT_FALSE(platform_->isMinimised(full));
    platform_->setWindowStateNormal(framed);
    ASSERT_TRUE(nextRedirected(MapRequest, ev));
    EXPECT_EQ(ev.xmaprequest.window, static_cast<Window>(framed));

    // The mark on the root outlives this connection, unlike the check window, and would point
    // later tests at a window that is gone.
    XDeleteProperty(other_, root_, supportingCheck);
    XSync(other_, False);
}

TEST_F(X11PlatformTest, AManagerThatDiedLeavesNoManager) {
    // The root still names the check window of a manager that is gone: the
    // full-screen window stays above by itself, asking no one.
    const Window check = foreignWindow(root_, 1, 1);
    const Atom supportingCheck = atom("_NET_SUPPORTING_WM_CHECK");
    XChangeProperty(other_, root_, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XDestroyWindow(other_, check);
    XSync(other_, False);

    const Rect screen = platform_->screenRectPixels();
    const WindowHandle full = platform_->createWindow(nullptr, 0, 10, 10);
    platform_->setBorderless(full);
    platform_->moveWindow(full, 0, 0, screen.right, screen.bottom);
    platform_->setTopmost(full);
    platform_->showWindow(full, true);
    EXPECT_TRUE(pumpUntil([&] { return viewable(full); })) << "mapped by no one but itself";
    XWindowAttributes attrs{};
    XGetWindowAttributes(other_, static_cast<Window>(full), &attrs);
    EXPECT_TRUE(attrs.override_redirect);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(other_, static_cast<Window>(full), atom("_NET_WM_STATE"), 0, 16, False, XA_ATOM, &type, &format,
                       &count, &after, &data);
    if (data) XFree(data);
    EXPECT_EQ(count, 0u) << "nothing asked of a manager that is not there";

    XDeleteProperty(other_, root_, supportingCheck);
    XSync(other_, False);
}

// The status echo into a pipe nobody reads: setTitle returns and the line is
// dropped; once the pipe has room, lines come whole again.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; !done();) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(X11PlatformTest, StatusEchoNeverWaitsForAFullStderr) {
    std::string error;
    platform_.reset();
    platform_ = x11::openX11Platform(error, true);
    ASSERT_NE(platform_, nullptr) << error;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);  // the test's own writes into the end it shares
    const std::string junk(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t n; (n = write(fds[1], junk.data(), junk.size())) > 0;) filled += static_cast<std::size_t>(n);
    fcntl(fds[1], F_SETFL, 0);
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);

    const WindowHandle w = platform_->createWindow(nullptr, 0, 10, 10);
    std::atomic<bool> titled{false};
    std::thread titles([&] {
        for (int i = 0; i < 50; ++i) platform_->setTitle(w, "30,0.5," + std::to_string(i));
        titled = true;
    });
    const bool returned = waitFor([&] { return titled.load(); }, 10s);
    std::string text(filled + 4096, '\0');
    std::size_t got = 0;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(fds[0], text.data() + got, text.size() - got)) > 0;) got += static_cast<std::size_t>(n);
    titles.join();  // a blocked echo is freed by the read
    platform_->setTitle(w, "24,0.25,100");
    platform_->setTitle(w, "24,0.25,101");
    for (ssize_t n; (n = read(fds[0], text.data() + got, text.size() - got)) > 0;) got += static_cast<std::size_t>(n);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    close(fds[0]);
    close(fds[1]);

    EXPECT_TRUE(returned) << "the echo waited for the pipe";
    text.resize(got);
    EXPECT_EQ(text.substr(0, filled).find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(text.substr(filled), "sparks: status 24,0.25,100\nsparks: status 24,0.25,101\n");
}

TEST_F(X11PlatformTest, ShowingAWindowWaitsForAWindowManagerToMapIt) {
    // A window manager on a connection and thread of its own: it takes map
    // requests and maps the window after `delay`, or never.
    const struct {
        const char* name;
        // No value means the manager takes the request and leaves it at that.
        std::optional<std::chrono::milliseconds> delay;
        bool mappedOnReturn;
        // Limits on how long showWindow may take. The first row allows 250 ms, a little under the
        // delay of 300, for timing slack; in the second, 400 ms shows that the layer did wait and
        // 3 s that it gave up.
        std::chrono::milliseconds atLeast, below;
    } cases[] = {
        {"maps after a while", 300ms, true, 250ms, 3s},
        {"never maps", std::nullopt, false, 400ms, 3s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Display* wm = XOpenDisplay(nullptr);
        ASSERT_NE(wm, nullptr);
        XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
        // The redirect has to be in force before showWindow, or the server would map the window by
        // itself and no request would come.
        XSync(wm, False);
        // While this thread runs, the main one leaves `wm` alone, so the connection is not used
        // from two threads at once.
        std::thread manager([&] {
            XEvent ev;
            XNextEvent(wm, &ev);  // the map request
            if (ev.type != MapRequest || !c.delay) return;
            std::this_thread::sleep_for(*c.delay);
            XMapWindow(wm, ev.xmaprequest.window);
            XFlush(wm);
        });
        const WindowHandle w = platform_->createWindow(nullptr, 0, 10, 10);
        const auto start = std::chrono::steady_clock::now();
        platform_->showWindow(w, true);
        const auto took = std::chrono::steady_clock::now() - start;
        // Looked at before the join: once the thread has finished, a window mapped after
        // showWindow returned would pass as well.
        const bool mapped = viewable(w);
        // The thread still uses the connection, so it must have ended before the connection is
        // closed.
        manager.join();
        XCloseDisplay(wm);  // the next case's manager takes over
        EXPECT_EQ(mapped, c.mappedOnReturn);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.below);
    }
    // Without a window manager the server maps it at once.
    const WindowHandle w = platform_->createWindow(nullptr, 0, 10, 10);
    platform_->showWindow(w, true);
    EXPECT_TRUE(viewable(w));
    // Showing a window already shown does not wait for a map that will not come.
    const auto start = std::chrono::steady_clock::now();
    platform_->showWindow(w, true);
    // 400 ms is the least the row that is not mapped has to take, so running into that wait here
    // would fail the check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
}

TEST(X11PlatformOpen, NamesTheDisplayItCouldNotOpen) {
    // Copied into a string, because changing the environment may invalidate the pointer getenv
    // returned.
    const std::string display = std::getenv("DISPLAY");
    const struct {
        const char* display;  // nullptr: unset
        const char* error;
    } cases[] = {
        {":59999", "sparks: cannot open X display ':59999'"},
        {nullptr, "sparks: cannot open X display (DISPLAY is not set)"},
    };
    for (const auto& c : cases) {
        if (c.display) setenv("DISPLAY", c.display, 1);
        else unsetenv("DISPLAY");
        std::string error;
        // Failure is reported by a null pointer and a message naming the cause. The program can
        // tell the user and choose its own exit, so opening must not end the process.
        EXPECT_EQ(x11::openX11Platform(error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    // The environment belongs to the whole test process, and later tests need the real display.
    setenv("DISPLAY", display.c_str(), 1);
}

TEST(X11PlatformDeathTest, LosingTheServerOrEndingTheProgramExits) {
    // The child runs afresh rather than forked: a fork would share the X connections.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto loseTheConnection = [] {
        std::string error;
        auto platform = x11::openX11Platform(error);
        const WindowHandle w = platform->createWindow(nullptr, 0, 10, 10);
        Display* other = XOpenDisplay(nullptr);
        XKillClient(other, static_cast<XID>(w));  // the server drops the client owning w
        XSync(other, False);
        // The pump that finds it out asks for the end with status 1 and returns;
        // the caller ends the program.
        for (int i = 0; i < 5000 && !platform->endRequested(); ++i) {
            platform->processPendingEvents();
            std::this_thread::sleep_for(1ms);
        }
        if (!platform->endRequested()) std::_Exit(5);
        platform->processPendingEvents();  // nothing more on a dead connection, and no second line
        platform->endProgram(platform->endStatus());
    };
    EXPECT_EXIT(loseTheConnection(), testing::ExitedWithCode(1), "^sparks: lost the connection to the X display\n$");

    auto endWhileDrawing = [] {
        std::string error;
        auto platform = x11::openX11Platform(error);
        const WindowHandle w = platform->createWindow(nullptr, 0, 10, 10);
        platform->makeCurrent(w, platform->createContext(w));
        platform->endProgram(3);
    };
    EXPECT_EXIT(endWhileDrawing(), testing::ExitedWithCode(3), "^$");
}

TEST(X11PlatformDeathTest, TheIdleWatchersDisplaySignalsTurnTheDisplayOffAndOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // `sparks --idle` tells its saver of a blanked screen with SIGUSR1 and of a
    // lit one with SIGUSR2; the display's timing follows, and the status echo says so.
    auto blankedAndLit = [] {
        posix::installStopSignals();
        std::string error;
        auto platform = x11::openX11Platform(error, true);
        const WindowHandle w = platform->createWindow(nullptr, 0, 10, 10);
        const DeviceContext dc = platform->getDC(w);
        const bool before = platform->displayTiming(dc).on;
        std::raise(posix::displayOffSignal);
        platform->processPendingEvents();
        const bool blanked = platform->displayTiming(dc).on;
        std::raise(posix::displayOnSignal);
        platform->processPendingEvents();
        const bool lit = platform->displayTiming(dc).on;
        std::fprintf(stderr, "%d %d %d\n", before, blanked, lit);
        // As the program ends: GLUT may still be starting on its helper
        // thread, which exit-time code must not pull the ground from under.
        platform->endProgram(0);
    };
    EXPECT_EXIT(blankedAndLit(), testing::ExitedWithCode(0), "^sparks: display off\nsparks: display on\n1 0 1\n$");
}

TEST(X11PlatformDeathTest, StopSignalsEndTheProgramWithStatusZeroThroughTheMainWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Before any pump has run there is nothing to undo: the program ends at once.
    auto beforeThePump = [] {
        posix::installStopSignals();
        std::raise(SIGTERM);
        std::fprintf(stderr, "went on\n");
        std::_Exit(5);
    };
    EXPECT_EXIT(beforeThePump(), testing::ExitedWithCode(0), "^$");

    // Once the pump runs, the signal is only noted; the pump then closes the
    // main window (not its child), asks for the end with status 0 and
    // returns; the caller ends the program.
    auto whileThePumpRuns = [] {
        posix::installStopSignals();
        std::string error;
        auto platform = x11::openX11Platform(error);
        struct MainWindow : WindowEvents {
            void onClose() override { std::fprintf(stderr, "closed\n"); }
        } mainWindow;
        Recorder child;
        const WindowHandle w = platform->createWindow(&mainWindow, 0, 10, 10);
        platform->createWindow(&child, w, 5, 5);
        platform->processPendingEvents();
        std::raise(SIGINT);
        std::fprintf(stderr, "noted\n");
        platform->processPendingEvents();
        std::fprintf(stderr, "returned %d %d\n", platform->endRequested(), platform->endStatus());
        platform->processPendingEvents();  // no second close
        platform->endProgram(platform->endStatus());
    };
    EXPECT_EXIT(whileThePumpRuns(), testing::ExitedWithCode(0), "^noted\nclosed\nreturned 1 0\n$");

    // With no main window to close, the pump asks for the end all the same.
    auto noMainWindow = [] {
        posix::installStopSignals();
        std::string error;
        auto platform = x11::openX11Platform(error);
        platform->processPendingEvents();
        std::raise(SIGHUP);
        platform->processPendingEvents();
        if (!platform->endRequested()) std::_Exit(5);
        platform->endProgram(platform->endStatus());
    };
    EXPECT_EXIT(noMainWindow(), testing::ExitedWithCode(0), "^$");

    // A stop signal in the middle of the frame loop's wait ends the wait long
    // before its deadline; the main window's own request (here status 3)
    // stands.
    auto whileWaiting = [] {
        posix::installStopSignals();
        std::string error;
        auto platform = x11::openX11Platform(error);
        struct MainWindow : WindowEvents {
            Platform* platform = nullptr;
            void onClose() override {
                std::fprintf(stderr, "closed\n");
                platform->requestEnd(3);
            }
        } mainWindow;
        mainWindow.platform = platform.get();
        platform->createWindow(&mainWindow, 0, 10, 10);
        platform->processPendingEvents();
        const pthread_t waiter = pthread_self();
        std::thread stopper([waiter] {
            std::this_thread::sleep_for(100ms);
            pthread_kill(waiter, SIGTERM);
        });
        stopper.detach();
        const std::int64_t start = pacingClockMicros();
        platform->waitForEvents(start + 60000000);
        std::fprintf(stderr, pacingClockMicros() - start < 10000000 ? "returned\n" : "returned late\n");
        platform->endProgram(platform->endStatus());
    };
    EXPECT_EXIT(whileWaiting(), testing::ExitedWithCode(3), "^closed\nreturned\n$");
}

}  // namespace
