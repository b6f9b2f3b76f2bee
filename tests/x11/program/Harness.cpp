/*
 * Runs a program under test against an X server and lets a test watch it from outside. A server
 * process reports the display it chose, the program is spawned with its own environment, signal
 * mask and output pipes, and a separate X connection inspects windows and injects input. Child
 * processes are reaped by the object that spawned them, and a process id is signalled only until
 * it has been reaped. programPath has to be set before a Program is built, and DISPLAY has to name
 * the server before an XSession is opened, because that session connects to the default display.
 */
#include "tests/x11/program/Harness.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace harness {

// The server picks a free display number itself and writes it, ended by a newline, to descriptor
// 3, the write end of a pipe. Reading "99\n" gives the display ":99", and by then the server has
// chosen its number.
OwnServer::OwnServer(const std::vector<std::string>& options, const std::string& geometry) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", geometry, "-nolisten", "tcp"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 loses the close-on-exec flag, so descriptor 3 survives into the server
    // while the original pipe ends do not.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With our own write end closed, a server that dies early makes read return 0, which ends the
    // loop below. The 20 second limit there applies to each wait for a character, not to the whole
    // number.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (rc == 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (rc != 0 || number.empty()) {
        // The destructor does not run when a constructor throws, so the child has to be killed and
        // reaped here.
        if (rc == 0) ::kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
}

// Asked to end, so that it removes its display's lock file and socket; killed
// where it has not within two seconds. A server killed outright (here, or by
// a test) leaves both in /tmp: they are removed where the lock is still its own.
OwnServer::~OwnServer() {
    ::kill(pid_, SIGTERM);
    pid_t reaped = 0;
    // At most 200 waits of 10 ms make the two seconds. A result of 0 means still running; the pid
    // or an error ends the loop.
    for (int i = 0; i < 200 && (reaped = waitpid(pid_, nullptr, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (reaped == 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (display_.size() < 2) return;
    const std::string number = display_.substr(1);
    const std::string lock = "/tmp/.X" + number + "-lock";
    long owner = 0;
    if (FILE* f = std::fopen(lock.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &owner) != 1) owner = 0;
        std::fclose(f);
    }
    // A missing or unreadable lock leaves owner at 0, and a server that has since taken over the
    // number has another pid. In both cases the files stay.
    if (owner != pid_) return;
    unlink(("/tmp/.X11-unix/X" + number).c_str());
    unlink(lock.c_str());
}

// Does not reap: the pid stays reserved until the destructor waits for it.
void OwnServer::kill() { ::kill(pid_, SIGKILL); }

std::string programPath;

// An argument wins over the environment, and the environment over the built-in path. A variable
// that is set but empty still counts as set.
std::string defaultProgramPath(const char* given) {
    if (given) return given;
    if (const char* env = std::getenv("SPARKS_BINARY")) return env;
    return SPARKS_PROGRAM;  // the build tree's, named by CMake
}

Program::Program(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                 const std::vector<int>& blocked, const std::string& stderrTo) {
    std::vector<std::string> argv{programPath};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // The "=" is part of the compared prefix, so "FOO" removes "FOO=1" but leaves "FOOBAR=1".
    // Setting also removes the old entry first, so that the name is not there twice.
    for (const auto& extra : extraEnv) {  // "NAME=value" sets, a bare "NAME" unsets
        const auto eq = extra.find('=');
        const auto name = extra.substr(0, eq) + "=";
        std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
        if (eq != std::string::npos) env.push_back(extra);
    }
    // Pointers are taken only once env has stopped growing, since push_back may move the strings.
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    int pipeFds[2], outFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0 || pipe2(outFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file given for stderr is opened without O_CREAT, so it must already exist; stderrText()
    // then stays empty.
    if (stderrTo.empty()) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrTo.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // This mask replaces the one the child would inherit: exactly the signals in blocked start out
    // blocked, and an empty list blocks none.
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : blocked) sigaddset(&mask, signal);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int rc = posix_spawn(&pid_, programPath.c_str(), &actions, &attributes, cargv.data(), cenv.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    close(outFds[1]);
    stderrFd_ = pipeFds[0];
    stdoutFd_ = outFds[0];
    // Non-blocking reads let the text getters take what is there and return while the program
    // still runs.
    fcntl(stderrFd_, F_SETFL, O_NONBLOCK);
    fcntl(stdoutFd_, F_SETFL, O_NONBLOCK);
    if (rc != 0) throw std::runtime_error("cannot start " + programPath + ": " + std::strerror(rc));
}

Program::~Program() {
    // Once status_ is set the child has been reaped and its pid may belong to another process, so
    // it must not be signalled.
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(stderrFd_);
    close(stdoutFd_);
}

// Empty when the program is still running at the timeout. Both pipes are drained after the wait,
// so output written just before the exit is included.
std::optional<int> Program::waitExit(std::chrono::milliseconds timeout) {
    waitUntil([&] { return !running(); }, timeout);
    stderrText();
    stdoutText();
    return status_;
}

// Reaps the child on the first call after it ends and keeps the result, as waitpid can report it
// only once.
bool Program::running() {
    if (status_) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        // An exit code stays as it is and a signal becomes negative: exit(3) gives 3, death by
        // SIGKILL gives -9.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
        return false;
    }
    return true;
}

// Returns everything read so far, not just what is new. The reference is to the member, so a later
// call extends the same string.
const std::string& Program::stderrText() {
    char buf[4096];
    ssize_t n;
    while ((n = read(stderrFd_, buf, sizeof buf)) > 0) stderr_.append(buf, static_cast<std::size_t>(n));
    return stderr_;
}

const std::string& Program::stdoutText() {
    char buf[4096];
    ssize_t n;
    while ((n = read(stdoutFd_, buf, sizeof buf)) > 0) stdout_.append(buf, static_cast<std::size_t>(n));
    return stdout_;
}

// The condition is tested before the clock, so even a zero timeout tests it once.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// User plus system time used so far, or -1 where the process's stat cannot be read or parsed.
double cpuSeconds(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char text[1024] = "";
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // Past the name, which may hold spaces: state is field 3, utime and stime 14 and 15.
    const char* rest = std::strrchr(text, ')');
    // rest + 2 steps over ") " to field 3. Eleven skipped conversions cover fields 3 to 13, and
    // only the last two are stored, hence the expected result of 2.
    unsigned long user = 0, system = 0;
    if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    // The kernel counts in clock ticks: at 100 per second, 250 ticks are 2.5 seconds.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double cpuSecondsOver(pid_t pid, std::chrono::milliseconds span) {
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(span);
    const double after = cpuSeconds(pid);
    return before < 0 || after < 0 ? -1 : after - before;
}

namespace {

// The program's windows may vanish between two calls; that is not a test
// failure in itself.
int ignoreErrors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

XSession::XSession() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) throw std::runtime_error("no X display");
    // The handler holds for the whole process, not just this connection. Xlib's default one would
    // end the test on the first error.
    XSetErrorHandler(ignoreErrors);
}

XSession::~XSession() { XCloseDisplay(dpy_); }

Window XSession::root() const { return DefaultRootWindow(dpy_); }
int XSession::width() const { return DisplayWidth(dpy_, DefaultScreen(dpy_)); }
int XSession::height() const { return DisplayHeight(dpy_, DefaultScreen(dpy_)); }

std::vector<Window> XSession::topLevels() {
    Window rootRet, parent, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy_, root(), &rootRet, &parent, &children, &n)) {
        out.assign(children, children + n);
        XFree(children);
    }
    return out;
}

// A window destroyed since the listing fails the attribute query and is left out.
std::vector<Window> XSession::mappedTopLevels() {
    std::vector<Window> out;
    for (Window w : topLevels()) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable) out.push_back(w);
    }
    return out;
}

std::string XSession::title(Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(dpy_, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

std::string XSession::windowClass(Window w) {
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(dpy_, w, &hint)) {
        if (hint.res_class) out = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return out;
}

// xrdb has its own connection, so requests still buffered here are sent and handled first. pclose
// waits for xrdb to finish, and it runs even after a short write.
bool XSession::mergeResources(const std::string& lines) {
    sync();
    FILE* xrdb = popen("xrdb -nocpp -merge", "w");
    if (!xrdb) return false;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), xrdb) == lines.size();
    return pclose(xrdb) == 0 && written;
}

// Counts pixels that are neither black nor white, and how many different values they have: one
// black and two equal red pixels give lit 2, distinct 1. If the window cannot be read, the default
// Colours is returned.
XSession::Colours XSession::colours(Window w) {
    XWindowAttributes a;
    Colours c;
    if (!XGetWindowAttributes(dpy_, w, &a)) return c;
    XImage* img =
        XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return c;
    std::set<unsigned long> seen;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // Only the low 24 bits count, so 0xFF000000 is still black.
            const unsigned long p = XGetPixel(img, x, y) & 0xFFFFFF;
            if (p == 0 || p == 0xFFFFFF) continue;
            ++c.lit;
            seen.insert(p);
        }
    c.distinct = static_cast<int>(seen.size());
    XDestroyImage(img);
    return c;
}

// Finds the key that carries a keysym, binding a spare one if the layout has none. The code says
// nothing of modifiers: a caller wanting the shifted symbol has to hold Shift itself.
unsigned XSession::keycodeFor(const char* keysymName) {
    const KeySym sym = XStringToKeysym(keysymName);
    if (sym == NoSymbol) throw std::runtime_error(std::string("no keysym named ") + keysymName);
    // Keys bound below are looked up here first, since Xlib's cached mapping is not refreshed
    // after the change.
    if (const auto it = bound_.find(sym); it != bound_.end()) return it->second;
    if (const KeyCode code = XKeysymToKeycode(dpy_, sym)) return code;
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(dpy_, &first, &last);
    KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(first), last - first + 1, &perCode);
    int spare = 0;
    for (int code = last; code >= first && !spare; --code) {
        bool empty = true;
        // Each keycode owns perCode consecutive entries: with first 8 and perCode 7, code 10 has
        // entries 14 to 20. All must be NoSymbol for the key to be spare.
        for (int i = 0; i < perCode; ++i) empty = empty && map[(code - first) * perCode + i] == NoSymbol;
        if (empty) spare = code;
    }
    XFree(map);
    if (!spare) throw std::runtime_error("no spare keycode to bind " + std::string(keysymName));
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(sym, &lower, &upper);
    // Lower case goes on the plain level and upper case on the shifted one; a symbol without case
    // fills both.
    KeySym levels[2] = {lower, upper};
    XChangeKeyboardMapping(dpy_, spare, 2, levels, 1);
    XSync(dpy_, False);
    return bound_[sym] = static_cast<unsigned>(spare);
}

void XSession::keyDown(const char* keysymName) {
    XTestFakeKeyEvent(dpy_, keycodeFor(keysymName), True, CurrentTime);
    XFlush(dpy_);
}

void XSession::keyUp(const char* keysymName) {
    XTestFakeKeyEvent(dpy_, keycodeFor(keysymName), False, CurrentTime);
    XFlush(dpy_);
}

void XSession::key(const char* keysymName) {
    keyDown(keysymName);
    keyUp(keysymName);
}

void XSession::button(int number, bool press) {
    XTestFakeButtonEvent(dpy_, static_cast<unsigned>(number), press ? True : False, CurrentTime);
    XFlush(dpy_);
}

// Asks the window to close as a window manager would. With no event mask, the message goes to the
// client that created the window.
void XSession::sendCloseBox(Window w) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = w;
    close.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w, False, NoEventMask, &close);
    sync();
}

void XSession::moveBurst(int moves) {
    // Kept between calls so that a new burst does not begin where the last one ended: two bursts
    // of one move go to (101, 100), then (100, 100).
    static int x = 100;
    for (int i = 0; i < moves; ++i) {
        x = x == 100 ? 101 : 100;  // every move changes the position
        XTestFakeMotionEvent(dpy_, -1, x, 100 + (i % 2), CurrentTime);
    }
    XFlush(dpy_);
}

// Waits until the server has handled the requests sent so far; False keeps queued events.
void XSession::sync() { XSync(dpy_, False); }

}  // namespace harness
