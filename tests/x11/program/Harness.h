#pragma once
// Runs the real program as a child process on the test's X display and looks
// at what it shows, through Xlib and XTest.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

using namespace std::chrono_literals;

// The program under test; set by the test's main.
extern std::string programPath;
// `given` when not null, else $SPARKS_BINARY, else the build tree's sparks.
std::string defaultProgramPath(const char* given);

class Program {
public:
    // Starts programPath with these arguments; extraEnv entries "NAME=value"
    // set a variable, a bare "NAME" removes it. `blocked`: signals the program
    // starts with blocked, as a host may hand them on. `stderrTo`: a file (or
    // FIFO) its stderr is opened on instead of the pipe stderrText reads.
    explicit Program(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                     const std::vector<int>& blocked = {}, const std::string& stderrTo = "");
    ~Program();  // kills the process if it is still running
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit status once the process has ended within `timeout`; nullopt
    // if it is still running (or died from a signal: then -signal).
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    bool running();
    const std::string& stderrText();  // what it wrote to stderr so far
    const std::string& stdoutText();  // and to stdout
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stderrFd_ = -1;
    int stdoutFd_ = -1;
    std::string stderr_;
    std::string stdout_;
    std::optional<int> status_;
};

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// How long a test waits for what it expects to happen: generous, since a
// machine busy on every core can take seconds over what takes milliseconds
// alone. The waits end as soon as the event comes, so a passing run is no
// slower for it.
inline constexpr std::chrono::milliseconds patience{20000};

// The processor time a process has used so far (user and system), in seconds.
double cpuSeconds(pid_t pid);
// The processor time it uses over the next `span`; -1 when it cannot be read.
double cpuSecondsOver(pid_t pid, std::chrono::milliseconds span);

// An Xvfb of the test's own, on a display number it picks itself; killed
// and reaped when it goes.
class OwnServer {
public:
    explicit OwnServer(const std::vector<std::string>& options = {}, const std::string& geometry = "640x480x24");
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }
    void kill();

private:
    pid_t pid_ = -1;
    std::string display_;
};

class XSession {
public:
    XSession();
    ~XSession();
    ::Display* dpy() const { return dpy_; }
    Window root() const;
    int width() const;
    int height() const;

    // Mapped children of the root window.
    std::vector<Window> mappedTopLevels();
    // Every child of the root window, mapped or not.
    std::vector<Window> topLevels();
    std::string title(Window w);        // WM_NAME, "" when none
    std::string windowClass(Window w);  // WM_CLASS's class part, "" when none
    // Merges X resources as `xrdb -merge` does (the way desktops set Xft.dpi);
    // false when xrdb failed.
    bool mergeResources(const std::string& lines);
    // Pixels of a window (or the root) that are neither black nor the given
    // background, and how many distinct colours they have.
    struct Colours {
        int lit = 0;
        int distinct = 0;
    };
    Colours colours(Window w);

    // Keys by keysym name. A keysym the keyboard map lacks (Cyrillic_a, EuroSign)
    // is first bound to a spare key, as a keyboard layout with it would be.
    void key(const char* keysymName);  // press and release
    void keyDown(const char* keysymName);
    void keyUp(const char* keysymName);
    void button(int number, bool press);
    void moveBurst(int moves);  // that many pointer moves in one flush
    // WM_DELETE_WINDOW, as a window manager's close box sends it.
    void sendCloseBox(Window w);
    void sync();

private:
    unsigned keycodeFor(const char* keysymName);
    ::Display* dpy_;
    std::map<KeySym, unsigned> bound_;  // keysyms bound to spare keys by keycodeFor
};

}  // namespace harness
