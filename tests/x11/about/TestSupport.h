#pragma once
// Small helpers shared by the about tests: a scratch folder, files, waiting
// for a condition, and the processes this test process has started.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace about_test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sparks-about.XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const std::string& content, bool executable = false) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
    if (executable)
        std::filesystem::permissions(file, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

inline std::vector<std::string> fileLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Polls `done` until it holds or `timeout` passes; says whether it held.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The processes whose parent is this one, reaped or not yet (zombies).
inline std::vector<pid_t> childProcesses() {
    std::vector<pid_t> children;
    const pid_t self = getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');  // the command name may hold anything
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && parent == self) children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// A stand-in for the desktop's opener: records the number of arguments and
// each argument in brackets, one line a call, into $SPARKS_TEST_OPENER_LOG.
inline void writeFakeOpener(const std::filesystem::path& binDir) {
    writeFile(binDir / "xdg-open",
              "#!/bin/sh\n"
              "{ printf '%s' \"$#\"; printf ' [%s]' \"$@\"; echo; } >> \"$SPARKS_TEST_OPENER_LOG\"\n",
              true);
}

}  // namespace about_test
