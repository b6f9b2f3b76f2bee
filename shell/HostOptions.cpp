/*
 * Recognises the long options that Linux hosts and shells pass, and leaves everything else to the
 * classic switch reader. readHostOptions looks at the first argument only and hands it to the
 * matching reader, which takes its value from the same argument, the next one or the environment
 * text. Each reader returns a complete HostStart: a preview start, an idle wait, or a failure with
 * its message. Window ids all pass through readWindowId, where 0 means that no window could be
 * read.
 */
#include "shell/HostOptions.h"

#include <charconv>
#include <system_error>

#include "shell/Screensaver.h"
#include "shell/WindowId.h"
#include "sparks/Version.h"

namespace sparks::shell {
namespace {

// The option is kept as the user wrote it but without its value, so that the start request can
// tell which one chose the preview.
HostStart preview(const std::string& option, platform::WindowHandle window) {
    HostStart host{HostStart::Action::Run, "", "", option, {}};
    host.start.mode = platform::Mode::Preview;
    host.start.window = window;
    return host;
}

// The message goes in the field that readCommandLine copies to CommandLine::text, with the
// program's name before it and a hint after it.
HostStart fail(const std::string& message) {
    return {
        HostStart::Action::Fail, "", "sparks: " + message + "\nTry 'sparks --help' for more information.\n", "", {}};
}

HostStart fromRoot(const std::string& option, const char* hostWindow) {
    // A variable that is set but empty counts as not set.
    if (!hostWindow || !*hostWindow)
        return fail(
            "--root draws into a host's window given in XSCREENSAVER_WINDOW, which is not set; "
            "'sparks /S' runs full screen");
    const platform::WindowHandle window = readWindowId(hostWindow);
    if (window == 0) return fail(std::string("XSCREENSAVER_WINDOW does not name a window: '") + hostWindow + "'");
    return preview(option, window);
}

HostStart fromWindowId(const std::vector<std::string>& args) {
    // "--window-id=<id>" in one argument, or the id in the next one.
    const std::string& first = args[0];
    // "--window-id=0x1a" splits into the option "--window-id" and the id "0x1a". Once there is an
    // equals sign the next argument is not consulted, even if nothing follows the sign.
    const auto eq = first.find('=');
    const bool joined = eq != std::string::npos;
    if (!joined && args.size() < 2) return fail(first + " needs a window id");
    const std::string id = joined ? first.substr(eq + 1) : args[1];
    const platform::WindowHandle window = readWindowId(id);
    if (window == 0) return fail("not a window id: '" + id + "'");
    return preview(joined ? first.substr(0, eq) : first, window);
}

HostStart fromIdle(const std::vector<std::string>& args) {
    // "--idle=<seconds>" in one argument, or the seconds in the next one.
    const std::string& first = args[0];
    const auto eq = first.find('=');
    const bool joined = eq != std::string::npos;
    if (!joined && args.size() < 2) return fail(first + " needs the idle time in seconds");
    const std::string text = joined ? first.substr(eq + 1) : args[1];
    int seconds = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and accepts no plus sign. For "60s" it reads 60 and stops at the
    // s, so stop differs from end and the text is refused; a number too large for int comes back
    // as an error, and "-5" parses but fails the range test.
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || error != std::errc{} || stop != end || seconds < 1 || seconds > maxIdleSeconds)
        return fail("--idle takes a whole number of seconds from 1 to " + std::to_string(maxIdleSeconds) + ", not '" +
                    text + "'");
    // Nothing else is read after the seconds: a switch meant for the saver or
    // a mistyped one would otherwise be dropped without a word.
    const std::size_t taken = joined ? 1 : 2;
    // For "--idle=60 /S" one argument is taken and the message names "/S"; for "--idle 60" both
    // are taken and nothing is left over.
    if (args.size() > taken) return fail("--idle takes nothing after the seconds, not '" + args[taken] + "'");
    HostStart start{HostStart::Action::Idle, "", "", joined ? first.substr(0, eq) : first, {}};
    start.idleSeconds = seconds;
    return start;
}

}  // namespace

// Text that is not plainly a window id gives 0, which the option readers turn into a failure.
platform::WindowHandle readWindowId(const std::string& text) {
    const WindowText read = readWindowText(text);
    return read.plain ? read.handle : 0;
}

HostStart readHostOptions(const std::vector<std::string>& args, const std::string& classicText,
                          const char* hostWindow) {
    // The fallback for every argument not matched below, including unknown ones: their mode comes
    // from readArgumentText, and readCommandLine decides whether they are an error.
    HostStart classic{HostStart::Action::Run, classicText, "", "", screensaver::readArgumentText(classicText)};
    if (args.empty()) return classic;
    const std::string& first = args[0];
    if (first == "--root" || first == "-root") return fromRoot(first, hostWindow);
    // The equals sign is part of the prefix, so a longer word that merely begins with
    // "--window-id" falls through to the classic reader.
    if (first == "--window-id" || first == "-window-id" || first.starts_with("--window-id=") ||
        first.starts_with("-window-id="))
        return fromWindowId(args);
    if (first == "--idle" || first.starts_with("--idle=")) return fromIdle(args);
    // Only the action is set here; the text itself comes from usageText, which needs the help
    // page's address.
    if (first == "--help" || first == "-h") return {HostStart::Action::Usage, "", "", first, {}};
    if (first == "--version") return {HostStart::Action::Version, "", "", first, {}};
    return classic;
}

std::string versionText() { return std::string("sparks ") + version::text + "\n"; }

std::string usageText(const std::string& helpPage) {
    // The idle range is written out in this text, while fromIdle checks against maxIdleSeconds, so
    // a change to the limit has to be made in both places.
    return "Usage: sparks [/S | /P <window> | /C | /A <window>]\n"
           "       sparks --root | --window-id <window> | --idle <seconds> | --help | --version\n"
           "\n"
           "  /S                    run full screen until a key, a mouse click or a mouse move\n"
           "  /P <window>           draw inside that X window until its owner closes it\n"
           "  /C, no argument       show the about dialog\n"
           "  /A <window>           change the password (ends at once: X11 has no such service)\n"
           "  --root, -root         draw inside the host's window named by XSCREENSAVER_WINDOW\n"
           "  --window-id <window>  draw inside that X window (also -window-id)\n"
           "  --idle <seconds>      stay in the background; run /S once the session has been idle\n"
           "                        that long (1 to 86400), and end it when the user is back\n"
           "  -h, --help            show this text\n"
           "  --version             show the version\n"
           "  --status              also write each new status line (fps,level,particles) to stderr\n"
           "\n"
           "A window is an X window id, decimal or 0x hex. SIGTERM, SIGINT and SIGHUP end it.\n"
           "Under Wayland /S covers every output natively; SPARKS_PLATFORM=x11 or =wayland chooses.\n"
           "\n"
           "XScreenSaver: add \"sparks --root\" to the programs list in ~/.xscreensaver\n"
           "xsecurelock:  XSECURELOCK_SAVER=/usr/libexec/xscreensaver/sparks xsecurelock\n"
           "\n"
           "Help: " +
           helpPage + "\n";
}

}  // namespace sparks::shell
