// Starts the real program on the X server named by DISPLAY (a bare Xvfb, no
// window manager) and works its about dialog through X as a user would:
// finds the window, reads its properties, selects its text, clicks its
// controls and closes it. Usage: about_dialog_tests PATH-TO-sparks
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ExpectedPages.h"
#include "sparks/Version.h"
#include "tests/x11/about/TestSupport.h"

// Each test spawns the program as a child and judges it by its exit status together with what it
// leaves on the X server, in a log file or on stderr. A dialog test goes from the child's pid to
// its window, from the window's pixel size to a scale, and from there to root coordinates for
// synthetic mouse input. So a window must be found before anything can be clicked. The X
// connection is shared by the tests, while the child and its scratch folder belong to a single
// test. main must store the program's path before the tests run.
extern char** environ;

namespace {

using namespace about_test;
using namespace std::chrono_literals;

// Used as it stands by posix_spawn, which does no PATH search, so it must be a real path, absolute
// or relative to the working directory. WithoutDialogModule also looks beside it for
// sparks-main.so.
std::string programPath;

// findDialog compares this for exact equality, so a changed title shows up as a timeout with no
// dialog found, not as a text mismatch.
const char* const dialogTitle = "Sparks GL particle screensaver";

// The dialog's design in twips; the program scales it by the display's
// twips per pixel, which the tests read back from the window's own size.
struct TwipsRect {
    double left, top, width, height;
};
// Dividing the window's pixel size by these gives pixels per twip: 425 pixels over 6375 twips is
// 1/15, and 3435 twips then make 229 pixels.
constexpr double dialogWidthTwips = 6375, dialogHeightTwips = 3435;
// Rectangles are relative to the dialog's top left corner. At 15 twips per pixel the middle of
// commandHelp lies at x = (3480 + 660) / 15 = 276.
constexpr TwipsRect text1{90, 105, 6135, 2625};
constexpr TwipsRect label2{150, 2850, 1155, 195};
constexpr TwipsRect label1{150, 3105, 1035, 195};
constexpr TwipsRect commandHelp{3480, 2895, 1320, 405};
constexpr TwipsRect command1{4950, 2910, 1275, 390};

// The program (programPath unless `program` is given), started with an
// environment of our making, its stderr sent to `errorFile` when one is
// given; killed if a test leaves it running.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
            const std::string& program = "", const std::string& errorFile = "") {
        const std::string path = program.empty() ? programPath : program;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (const auto& extra : extraEnv) {
            // The key keeps its '=', so replacing PATH= leaves a variable such as PATHS= alone.
            // Entries must have the form NAME=value: without '=', npos + 1 wraps to 0 and the
            // empty key would match every variable.
            const std::string key = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
            env.push_back(extra);
        }
        std::vector<std::string> argvText{path};
        argvText.insert(argvText.end(), args.begin(), args.end());
        // The pointers taken below point into the strings of argvText and env, so both vectors
        // must be complete by now; a later push_back could move the strings and leave the pointers
        // dangling. Both arrays need a closing null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC empties the file at each start, so a test may reuse one path for several runs
        // and read just the latest output. Without a file the child inherits our stderr.
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        // posix_spawn returns an error number and leaves the pid unspecified on failure, so it is
        // reset to 0, the value started() and the destructor take to mean no child.
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        // A stored status means waitpid has already reaped the child; its pid may since belong to
        // another process and must not be signalled. The waitpid after the kill keeps a zombie
        // from staying behind.
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would hold the same pid, and both objects would try to kill and reap it.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // The wait status once the program has ended, nothing if it still runs after `timeout`.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout) {
        // The child can be reaped just once, so its status is kept in status_ and later calls
        // return it at once. A timeout of zero still makes one check, because waitUntil tests the
        // condition before the deadline. Call this only when started() holds, since waitpid reads
        // pid 0 as any child in our process group.
        waitUntil(
            [&] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
                return status_.has_value();
            },
            timeout);
        return status_;
    }

private:
    pid_t pid_ = 0;
    std::optional<int> status_;
};

::testing::AssertionResult endsWithStatus(Program& program, int expected, std::chrono::milliseconds timeout = 10s) {
    const std::optional<int> status = program.waitForEnd(timeout);
    if (!status) return ::testing::AssertionFailure() << "still running after " << timeout.count() << " ms";
    // WEXITSTATUS has a meaning only for a normal exit, so death by a signal must be ruled out
    // first.
    if (WIFSIGNALED(*status)) return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(*status);
    if (WEXITSTATUS(*status) != expected)
        return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(*status);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult endsWithStatusZero(Program& program, std::chrono::milliseconds timeout = 10s) {
    return endsWithStatus(program, 0, timeout);
}

// Windows of the program may vanish between our requests; such errors are
// expected and must not end the test process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Wraps one X connection with the reading of window properties and the sending of synthetic input.
// Windows are named by their X ids, which belong to the program under test, so any of them may
// become invalid between two calls.
class XClient {
public:
    XClient() : d(XOpenDisplay(nullptr)) {
        if (!d) throw std::runtime_error("cannot open the X display");
        root = DefaultRootWindow(d);
        // The handler applies to the whole process, not just this connection. Xlib's default
        // handler would exit on the first request for a window that has gone; with this one the
        // call merely reports failure.
        XSetErrorHandler(ignoreXError);
    }
    ~XClient() { XCloseDisplay(d); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // False creates an atom that does not exist yet, so the result is not None and cannot match an
    // empty entry by accident.
    Atom atom(const char* name) { return XInternAtom(d, name, False); }

    // A property of 32-bit items (which Xlib hands over as longs); empty when missing.
    std::vector<long> longs(Window w, const char* name) {
        std::vector<long> out;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4 MiB are read, far more than the 1026 items of
        // a 32 by 32 icon. A missing property also returns Success, but with format 0, which the
        // format check turns into an empty result.
        if (XGetWindowProperty(d, w, atom(name), 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            out.assign(items, items + count);
        }
        // Freed outside the branch above, because a property of another format is allocated as
        // well even though it is not used.
        if (data) XFree(data);
        return out;
    }

    // A property of 8-bit items; empty when missing.
    std::string text(Window w, const char* name) {
        std::string out;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // For format 8 the count is in bytes. Passing it to assign keeps the exact length instead
        // of stopping at a zero byte.
        if (XGetWindowProperty(d, w, atom(name), 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            out.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return out;
    }

    // The program's top-level window with the dialog's title, once it is shown.
    Window findDialog(pid_t pid, std::chrono::milliseconds timeout = 10s) {
        // Only direct children of the root are searched. That is enough without a window manager;
        // one that reparents windows into frames would put the dialog a level deeper. The result
        // stays 0 on timeout.
        Window found = 0;
        waitUntil(
            [&] {
                Window rootReturn, parent, *children = nullptr;
                unsigned int count = 0;
                if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return false;
                for (unsigned int i = 0; i < count && !found; ++i) {
                    const std::vector<long> owner = longs(children[i], "_NET_WM_PID");
                    // The pid is compared before the title, so a dialog of the same name left by
                    // another process is not taken for this one.
                    if (owner.size() != 1 || owner[0] != pid) continue;
                    if (text(children[i], "_NET_WM_NAME") != dialogTitle) continue;
                    // A window exists and has its title before it is mapped. Waiting for
                    // IsViewable keeps callers from clicking where nothing is shown yet.
                    XWindowAttributes attrs;
                    if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
                        found = children[i];
                }
                if (children) XFree(children);
                return found != 0;
            },
            timeout);
        return found;
    }

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The position in the attributes is relative to the parent window, so the window's origin is
    // translated to root coordinates, which is what the XTest motion events take.
    Geometry geometry(Window w) {
        Geometry g;
        XWindowAttributes attrs;
        XGetWindowAttributes(d, w, &attrs);
        Window child;
        XTranslateCoordinates(d, w, root, 0, 0, &g.x, &g.y, &child);
        g.width = attrs.width;
        g.height = attrs.height;
        return g;
    }

    void pause() {
        // XSync returns when the server has processed our requests, which says nothing about the
        // program having read its events; the sleep covers that second step.
        XSync(d, False);
        std::this_thread::sleep_for(100ms);  // lets the program handle what we sent
    }

    void moveTo(Window dialog, const TwipsRect& r) {
        const Geometry g = geometry(dialog);
        // Pixels per twip, taken for each axis on its own because width and height are rounded
        // separately. For label1, (150 + 1035 / 4) / 15 = 27.25, so the pointer goes 27 pixels in
        // from the dialog's left edge.
        const double sx = g.width / dialogWidthTwips, sy = g.height / dialogHeightTwips;
        // A quarter in from the left: short texts may not fill their box.
        XTestFakeMotionEvent(d, -1, g.x + static_cast<int>(std::lround((r.left + r.width / 4) * sx)),
                             g.y + static_cast<int>(std::lround((r.top + r.height / 2) * sy)), CurrentTime);
        pause();
    }

    // The serial identifies the cursor image and allows a comparison even when the cursor has no
    // name. Both fields keep their defaults if the server gives no image.
    struct Pointer {
        unsigned long serial = 0;
        std::string name;
    };
    Pointer pointerShape() {
        Pointer p;
        if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
            p.serial = image->cursor_serial;
            // The name is copied into the string here because it belongs to the image, which is
            // freed next.
            p.name = image->name ? image->name : "";
            XFree(image);
        }
        return p;
    }

    // Takes root coordinates. The pause after the motion lets the program notice the pointer over
    // the control before the button goes down.
    void clickAt(int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        pause();
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        pause();
    }

    // Clicks the middle of a control of the dialog laid out in twips.
    void clickControl(Window dialog, const TwipsRect& r) {
        const Geometry g = geometry(dialog);
        const double sx = g.width / dialogWidthTwips, sy = g.height / dialogHeightTwips;
        clickAt(g.x + static_cast<int>(std::lround((r.left + r.width / 2) * sx)),
                g.y + static_cast<int>(std::lround((r.top + r.height / 2) * sy)));
    }

    // Keys go to whatever has the input focus, so click the target first. The modifier is pressed
    // before the key and released after it. A keysym missing from the keyboard maps to keycode 0,
    // and a modifier with code 0 is left out.
    void key(KeySym sym, KeySym modifier = NoSymbol) {
        const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(d, modifier);
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
        pause();
    }

    // The PRIMARY selection as UTF-8 text; nothing when nobody owns it.
    std::optional<std::string> primarySelection() {
        // The selection's owner answers by writing the text into a property of this window and
        // sending it a SelectionNotify. A fresh window for each call means that a late answer to
        // an earlier request cannot be mistaken for this one.
        const Window requestor = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom property = atom("SPARKS_TEST_SELECTION");
        XConvertSelection(d, XA_PRIMARY, atom("UTF8_STRING"), property, requestor, CurrentTime);
        XFlush(d);
        std::optional<std::string> result;
        bool answered = false;
        waitUntil(
            [&] {
                XEvent event;
                // Checks without blocking, so waitUntil keeps control of the timeout. A property
                // of None in the answer means there is no owner or it refused the conversion; the
                // result then stays empty, just as after a timeout.
                while (!answered && XCheckTypedWindowEvent(d, requestor, SelectionNotify, &event)) {
                    answered = true;
                    if (event.xselection.property != None) result = text(requestor, "SPARKS_TEST_SELECTION");
                }
                return answered;
            },
            5s);
        XDestroyWindow(d, requestor);
        XSync(d, False);
        return result;
    }

    // What a window manager's close box sends.
    void sendDeleteWindow(Window w) {
        // With an empty event mask the server delivers the event to the client that created the
        // window. It is a request, not a forced close: the program must handle it and end by
        // itself.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = atom("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &event);
        XFlush(d);
    }

    // Public because several tests make their own Xlib calls on this connection.
    Display* d;
    Window root;
};

// One connection for the whole run: an X server resets, refusing
// connections for a moment, whenever its last client leaves.
XClient& xServer() {
    // Built on the first call, so the display is opened when a test first needs it and stays open
    // until the process exits.
    static XClient client;
    return client;
}

// The text "a\r\nb" gives "a" and "b<no line end>", while "a\r\nb\r\n" gives "a" and "b" with no
// empty line after them. The mark makes an exact comparison of the last line fail when its line
// end is missing. Empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    if (start != text.size()) lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

// ---- The modes that show the dialog ----

class AboutDialogStart : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(AboutDialogStart, ShowsTheDialogAndCloseEndsTheProgram) {
    XClient& x = xServer();
    Program program(GetParam());
    ASSERT_TRUE(program.started());
    const Window dialog = x.findDialog(program.pid());
    ASSERT_NE(dialog, 0u) << "no dialog titled \"" << dialogTitle << "\"";
    x.clickControl(dialog, command1);
    EXPECT_TRUE(endsWithStatusZero(program));
}

// No argument, a lower-case switch and an upper-case one with a number after a colon must all lead
// to the same dialog.
INSTANTIATE_TEST_SUITE_P(CommandLines, AboutDialogStart,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"/c"},
                                           std::vector<std::string>{"/C:1234"}));

// Gives each test a newly started program with its dialog already on screen. A failed assertion in
// SetUp keeps the test body from running, so the bodies can use program_ and dialog_ without
// checking them.
class AboutDialog : public ::testing::Test {
protected:
    void SetUp() override {
        writeFakeOpener(dir_.path() / "bin");
        const char* path = std::getenv("PATH");
        program_.emplace(
            std::vector<std::string>{},
            std::vector<std::string>{"PATH=" + (dir_.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"),
                                     "SPARKS_TEST_OPENER_LOG=" + log().string()});
        ASSERT_TRUE(program_->started());
        dialog_ = x_.findDialog(program_->pid());
        ASSERT_NE(dialog_, 0u) << "no dialog titled \"" << dialogTitle << "\"";
    }

    // The file appears with the first opener call; until then fileLines returns an empty list for
    // it.
    std::filesystem::path log() const { return dir_.path() / "opened.log"; }
    bool stillRunning() { return !program_->waitForEnd(0ms).has_value(); }

    // Declared before program_ and therefore destroyed after it: the child has been killed by the
    // time its folder is removed.
    TempDir dir_;
    XClient& x_ = xServer();
    std::optional<Program> program_;
    Window dialog_ = 0;
};

TEST_F(AboutDialog, IsAFixedSizeTopmostDialogWithItsIcon) {
    // The tolerance of 2/3435 amounts to two pixels of height: a width of 425 calls for 229, give
    // or take about two.
    const XClient::Geometry g = x_.geometry(dialog_);
    // The design's proportions at whatever twips per pixel the display has.
    EXPECT_NEAR(g.width / dialogWidthTwips, g.height / dialogHeightTwips, 1.0 / dialogHeightTwips * 2);
    // 425 is 6375 / 15. The margin accepts widths from 365 to 485, or roughly 17.5 down to 13.1
    // twips per pixel.
    EXPECT_NEAR(g.width, 425, 60) << "a dialog far from its design size";

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x_.d, dialog_, &hints, &supplied));
    // The size fields mean something only when their flags are set. Minimum and maximum both equal
    // to the present size are what makes the window fixed.
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "resizable";
    EXPECT_EQ(hints.min_width, g.width);
    EXPECT_EQ(hints.max_width, g.width);
    EXPECT_EQ(hints.min_height, g.height);
    EXPECT_EQ(hints.max_height, g.height);

    const std::vector<long> type = x_.longs(dialog_, "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(type.empty());
    // The type property lists types in order of preference, so the first one must be the dialog
    // type. The state below is an unordered set and is searched as a whole.
    EXPECT_EQ(static_cast<Atom>(type[0]), x_.atom("_NET_WM_WINDOW_TYPE_DIALOG"));

    const std::vector<long> state = x_.longs(dialog_, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), static_cast<long>(x_.atom("_NET_WM_STATE_ABOVE"))), state.end())
        << "not kept above other windows";

    // Motif hints: flags, functions, decorations. With bit 1 ("all") set,
    // the functions listed are the ones taken away.
    const std::vector<long> motif = x_.longs(dialog_, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 2u);
    ASSERT_TRUE(motif[0] & 1) << "no functions given";
    // Both ways of writing the mask are accepted. With 27 (1 + 2 + 8 + 16) bit 1 is set, so 2, 8
    // and 16 are taken away and 32 is offered; with 36 (4 + 32) the bits listed are the ones
    // offered, which again includes 32 but not 2.
    const auto offered = [&](long function) {
        return (motif[1] & 1) ? (motif[1] & function) == 0 : (motif[1] & function) != 0;
    };
    EXPECT_FALSE(offered(2)) << "resize offered";
    EXPECT_FALSE(offered(8)) << "minimise offered";
    EXPECT_FALSE(offered(16)) << "maximise offered";
    EXPECT_TRUE(offered(32)) << "close not offered";

    const std::vector<long> icon = x_.longs(dialog_, "_NET_WM_ICON");
    // The property holds width, height and then one item per pixel, hence at least 2 + 1024 items.
    // More may follow, since further sizes can come after the first.
    ASSERT_GE(icon.size(), 2u + 32 * 32) << "no icon";
    EXPECT_EQ(icon[0], 32);
    EXPECT_EQ(icon[1], 32);

    x_.sendDeleteWindow(dialog_);
    EXPECT_TRUE(endsWithStatusZero(*program_));
}

TEST_F(AboutDialog, TextIsSelectableAndReadOnly) {
    // The click puts the focus in the text box; without it Ctrl+A might go to another control.
    x_.clickControl(dialog_, text1);
    x_.key(XK_a, XK_Control_L);
    // The program may take the selection a moment after the keys arrive.
    std::optional<std::string> selected;
    waitUntil([&] { return (selected = x_.primarySelection()).has_value(); }, 5s);
    ASSERT_TRUE(selected.has_value()) << "select-all in the text box selected nothing";

    // The text must use "\r\n" and end with it as well: otherwise splitLines marks the last line
    // and the comparison of lines[7] fails.
    const std::vector<std::string> lines = splitLines(*selected, "\r\n");
    ASSERT_EQ(lines.size(), 8u) << *selected;
    const std::string version = "Version: " + std::to_string(sparks::version::major) + "." +
                                std::to_string(sparks::version::minor) + "." +
                                std::to_string(sparks::version::revision);
    EXPECT_EQ(lines[6], version);
    EXPECT_EQ(lines[7], "Uses LOD system to determine the number of particles to display");
    EXPECT_NE(lines[0].find(SPARKS_HOME_PAGE_ADDRESS), std::string::npos) << lines[0];

    // Typing over the selection would replace it in an editable box.
    x_.key(XK_x);
    x_.key(XK_BackSpace);
    x_.key(XK_Delete);
    // Selecting everything again makes the comparison cover the whole text, so any change made by
    // the three keys above would show.
    x_.key(XK_a, XK_Control_L);
    EXPECT_EQ(x_.primarySelection(), selected);

    x_.clickControl(dialog_, command1);
    EXPECT_TRUE(endsWithStatusZero(*program_));
}

TEST_F(AboutDialog, PointerBecomesAHandOverTheLink) {
    int event = 0, error = 0;
    if (!XFixesQueryExtension(x_.d, &event, &error)) GTEST_SKIP() << "the X server cannot show its pointer";
    // label2 gives the ordinary pointer inside the same dialog, the baseline for both later
    // comparisons.
    x_.moveTo(dialog_, label2);
    const XClient::Pointer overLabel = x_.pointerShape();
    x_.moveTo(dialog_, label1);
    const XClient::Pointer overLink = x_.pointerShape();
    EXPECT_NE(overLink.serial, overLabel.serial) << "the pointer did not change over the link";
    // Not every cursor carries a name, and themes name the hand differently, so the name is
    // checked only when there is one and against several spellings.
    if (!overLink.name.empty()) {
        const std::set<std::string> hands = {"pointer", "hand", "hand1", "hand2", "pointing_hand"};
        EXPECT_TRUE(hands.count(overLink.name)) << overLink.name;
    }
    x_.moveTo(dialog_, label2);
    EXPECT_EQ(x_.pointerShape().serial, overLabel.serial) << "the hand stayed after leaving the link";
    x_.sendDeleteWindow(dialog_);
    EXPECT_TRUE(endsWithStatusZero(*program_));
}

TEST_F(AboutDialog, CloseBoxEndsTheProgram) {
    x_.sendDeleteWindow(dialog_);
    EXPECT_TRUE(endsWithStatusZero(*program_));
}

TEST_F(AboutDialog, LinkAndHelpOpenTheirPagesAndTheDialogStays) {
    // The log line starts with the argument count, so "1 [" also proves that the address arrived
    // whole as a single argument.
    const std::string home = std::string("1 [") + SPARKS_HOME_PAGE_ADDRESS + "]";
    const std::string help = std::string("1 [") + SPARKS_HELP_PAGE_ADDRESS + "]";

    x_.clickControl(dialog_, label1);
    // The opener is a separate process and writes its line some time after the click. Waiting for
    // it before clicking Help also fixes the order of the two lines compared below.
    EXPECT_TRUE(waitUntil([&] { return fileLines(log()).size() >= 1; }, 10s)) << "the link opened nothing";
    x_.clickControl(dialog_, commandHelp);
    EXPECT_TRUE(waitUntil([&] { return fileLines(log()).size() >= 2; }, 10s)) << "Help opened nothing";
    EXPECT_EQ(fileLines(log()), (std::vector<std::string>{home, help}));

    EXPECT_TRUE(stillRunning());
    // The same window id shows that the original dialog is still up and was not replaced by a new
    // one.
    EXPECT_EQ(x_.findDialog(program_->pid(), 1s), dialog_);

    x_.clickControl(dialog_, command1);
    EXPECT_TRUE(endsWithStatusZero(*program_));
}

// ---- The modes that show nothing here ----

TEST(NoDialogModes, EndWithoutShowingAWindow) {
    // The password change ends as it should; a switch that selects nothing is refused.
    const std::vector<std::pair<std::vector<std::string>, int>> commandLines = {
        {{"/a", "1234"}, 0}, {{"-s"}, 2}, {{"s"}, 2}, {{"/"}, 2}};
    XClient& x = xServer();
    // On the root window this mask reports the mapping of top-level windows from any client, so
    // even a window shown for an instant leaves an event behind.
    XSelectInput(x.d, x.root, SubstructureNotifyMask);
    for (const auto& [args, expected] : commandLines) {
        SCOPED_TRACE(args.front());
        XSync(x.d, True);  // forget what happened before this start
        Program program(args);
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(endsWithStatus(program, expected));
        // The program has ended, so this round trip brings the events it caused into our queue;
        // the check below does not wait and would otherwise miss them.
        XSync(x.d, False);
        XEvent event;
        while (XCheckTypedWindowEvent(x.d, x.root, MapNotify, &event))
            ADD_FAILURE() << "a window was shown: " << event.xmap.window;
    }
    // The connection is shared with other tests, which would otherwise keep collecting these
    // events.
    XSelectInput(x.d, x.root, NoEventMask);
}

// ---- The program without its dialog module ----

// A copy of the program (its front and the module beside it) alone in a
// folder: neither beside it nor in the installed module folder relative to it
// is there a dialog module.
class WithoutDialogModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The bin folder sits inside the scratch folder, so its parent is ours too and a lookup
        // relative to the program finds no installed modules.
        lone_ = dir_.path() / "bin" / "sparks";
        std::filesystem::create_directories(lone_.parent_path());
        std::filesystem::copy_file(programPath, lone_);
        const std::filesystem::path mainModule = std::filesystem::path(programPath).parent_path() / "sparks-main.so";
        // Copied along so that the dialog module is the one thing these tests take away. It must
        // lie beside the program given on the command line.
        std::filesystem::copy_file(mainModule, lone_.parent_path() / mainModule.filename());
        std::filesystem::permissions(lone_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    }

    TempDir dir_;
    std::filesystem::path lone_;
};

TEST_F(WithoutDialogModule, TheDialogModeSaysWhatIsMissingAndFails) {
    const std::filesystem::path errors = dir_.path() / "stderr.txt";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/c"}}) {
        SCOPED_TRACE(args.empty() ? "no argument" : args.front());
        Program program(args, {}, lone_.string(), errors.string());
        ASSERT_TRUE(program.started());
        const std::optional<int> status = program.waitForEnd(10s);
        ASSERT_TRUE(status.has_value()) << "still running";
        ASSERT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status);
        // Any failure status will do here; the message below is what identifies the cause.
        EXPECT_NE(WEXITSTATUS(*status), 0);
        const std::vector<std::string> lines = fileLines(errors);
        ASSERT_FALSE(lines.empty()) << "nothing said on stderr";
        // Only the first line is fixed; whatever follows it on stderr is left open.
        EXPECT_EQ(lines[0], "sparks: cannot load the dialog module sparks-dialog-gtk.so:");
    }
}

TEST_F(WithoutDialogModule, TheOtherModesDoNotNeedIt) {
    // The password change ends as it should, and a switch that selects nothing
    // is refused before anything is loaded.
    const std::filesystem::path errors = dir_.path() / "stderr.txt";
    // The third value is the whole of stderr: empty means that nothing may be written, otherwise
    // exactly that one line.
    for (const auto& [args, expected, said] : std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
             {{"/a", "1234"}, 0, ""}, {{"/x"}, 2, "sparks: unknown argument '/x'; see 'sparks --help'"}}) {
        SCOPED_TRACE(args.front());
        Program program(args, {}, lone_.string(), errors.string());
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(endsWithStatus(program, expected));
        EXPECT_EQ(fileLines(errors), said.empty() ? std::vector<std::string>{} : std::vector<std::string>{said});
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so options such as
    // --gtest_filter do not count and just the program's path may remain.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-sparks (run under an X server)\n", argv[0]);
        return 2;
    }
    // Must come before RUN_ALL_TESTS, as the tests read the path when they start the program.
    programPath = argv[1];
    return RUN_ALL_TESTS();
}
