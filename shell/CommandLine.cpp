/*
 * Turns the raw arguments into one CommandLine: the status switch is removed first,
 * readHostOptions interprets what is left, and the outcome is then completed with the details that
 * every mode carries.
 */
#include "shell/CommandLine.h"

#include "platform/Startup.h"

namespace sparks::shell {

CommandLine readCommandLine(const std::string& programName, const std::vector<std::string>& args,
                            const std::optional<std::string>& hostText, const char* hostWindow, bool reportsErrors) {
    // "--status" may stand anywhere; the modes never see it.
    std::vector<std::string> kept = args;
    std::erase(kept, std::string(platform::statusSwitch));
    // A shorter list is the only sign that the switch was given, however often it was repeated.
    const bool statusEcho = kept.size() != args.size();
    std::string joined;
    for (const std::string& arg : kept) joined += (joined.empty() ? "" : " ") + arg;
    // The host's own text keeps its spacing, unless the switch was taken out of it.
    const std::string classicText = hostText && !statusEcho ? *hostText : joined;

    const HostStart host = readHostOptions(kept, classicText, hostWindow);
    CommandLine line;
    line.action = host.action;
    line.text = host.text;
    line.idleSeconds = host.idleSeconds;
    if (host.action == HostStart::Action::Run) line.start = host.start;
    // With "--status /S" this is "/S", since the switch is already gone.
    line.start.argument = kept.empty() ? "" : kept.front();
    line.start.hostOption = host.option;
    line.start.statusEcho = statusEcho;
    line.start.programName = programName;
    line.start.reportsErrors = reportsErrors;
    // Comes after the argument is stored, because the message quotes it. Without error reporting
    // the Unknown mode passes through unchanged.
    if (reportsErrors && line.action == HostStart::Action::Run && line.start.mode == platform::Mode::Unknown) {
        line.action = HostStart::Action::Fail;
        line.text = "sparks: unknown argument '" + line.start.argument + "'; see 'sparks --help'\n";
    }
    return line;
}

}  // namespace sparks::shell
