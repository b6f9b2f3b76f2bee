// The reporter with stderr a pipe that this test holds and reads, or never
// reads: a report into a full pipe must return (else the test hangs until its
// timeout), drop what does not fit, and end a cut line before the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/Report.h"

namespace {

using platform::posix::report;
using platform::posix::reportLine;
using platform::posix::reportWithoutStdio;

// Stderr redirected into a pipe for the test's life; the pipe's write end
// stays blocking, as a host's pipe is.
class StderrPipe {
public:
    StderrPipe() {
        EXPECT_EQ(pipe(fds_), 0);
        saved_ = dup(STDERR_FILENO);
        dup2(fds_[1], STDERR_FILENO);
        capacity_ = fcntl(fds_[1], F_GETPIPE_SZ);
        const int flags = fcntl(fds_[0], F_GETFL);
        fcntl(fds_[0], F_SETFL, flags | O_NONBLOCK);  // reads never wait
    }
    ~StderrPipe() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(fds_[0]);
        close(fds_[1]);
    }
    StderrPipe(const StderrPipe&) = delete;
    StderrPipe& operator=(const StderrPipe&) = delete;

    // Fills the pipe to the last byte: its whole capacity, written at once
    // into the empty pipe.
    void fill() {
        const std::string filler(static_cast<std::size_t>(capacity_), '#');
        ASSERT_EQ(write(fds_[1], filler.data(), filler.size()), capacity_);
    }
    // Everything in the pipe now, which empties it.
    std::string drain() {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fds_[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    // Reads `n` bytes, which makes room for about as many.
    std::string take(std::size_t n) {
        std::string text(n, '\0');
        const ssize_t got = read(fds_[0], text.data(), n);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return text;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    int capacity_ = 0;
};

std::string withoutFiller(const std::string& text) { return text.substr(text.find_first_not_of('#')); }

TEST(Report, LinesGoOutWholeAndInOrderWhereThereIsRoom) {
    StderrPipe err;
    report("status 30,1,100");
    reportLine("sparks: window 0x309 does not exist");
    reportLine("sparks: a line with its own end\n");
    const char raw[] = "sparks: lost the connection to the X display\n";
    reportWithoutStdio(raw, sizeof raw - 1);
    platform::posix::reportf("display %s", "off");
    EXPECT_EQ(err.drain(),
              "sparks: status 30,1,100\n"
              "sparks: window 0x309 does not exist\n"
              "sparks: a line with its own end\n"
              "sparks: lost the connection to the X display\n"
              "sparks: display off\n");
}

TEST(Report, IntoAFullPipeNobodyReadsItReturnsAndDropsTheLineWhole) {
    StderrPipe err;
    err.fill();
    // Each returns at once (a wait here would hang the test), every way in.
    for (int i = 0; i < 100; ++i) report("status " + std::to_string(i));
    const char raw[] = "sparks: lost the connection to the X display\n";
    reportWithoutStdio(raw, sizeof raw - 1);
    EXPECT_EQ(err.drain().find_first_not_of('#'), std::string::npos) << "nothing of them went in";
    // Dropped whole: the next line starts clean, with no stray line end.
    report("display on");
    EXPECT_EQ(err.drain(), "sparks: display on\n");
}

TEST(Report, ALineCutShortIsEndedBeforeTheNext) {
    // Room for one page, and a line longer than that: its start goes out, the
    // rest is dropped, and the next line begins on a line of its own.
    struct Way {
        const char* what;
        void (*write)(const std::string& line);
    };
    const Way ways[] = {
        {"report", [](const std::string& line) { report(line.substr(8)); }},
        {"reportWithoutStdio", [](const std::string& line) { reportWithoutStdio(line.data(), line.size()); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        StderrPipe err;
        err.fill();
        ASSERT_EQ(err.take(4096).size(), 4096u);
        const std::string longLine = "sparks: " + std::string(6000, 'a') + "\n";
        way.write(longLine);
        const std::string cut = withoutFiller(err.drain());
        ASSERT_FALSE(cut.empty()) << "the line's start went out";
        EXPECT_LT(cut.size(), longLine.size()) << "and not all of it";
        EXPECT_EQ(cut, longLine.substr(0, cut.size()));
        report("next");
        const char raw[] = "sparks: after that\n";
        reportWithoutStdio(raw, sizeof raw - 1);
        EXPECT_EQ(err.drain(), "\nsparks: next\nsparks: after that\n");
    }
}

}  // namespace
