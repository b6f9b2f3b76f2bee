// Plays back GL frames recorded from the running program (gl_call_recorder.c)
// on a full-screen window made the way the program makes its own, through the
// same platform layer, and reports how long a frame takes when nothing but its
// GL calls run. bench/compare.py compares that with the program's own frame.
//
// Usage: frame_replay RECORDING [--seconds S] [--heap program|trim|glibc]
//   --heap program  the heap settings the program makes at start-up (default)
//   --heap trim     only the program's trim threshold, without its huge pages
//                   (the program's setting before they came)
//   --heap glibc    glibc's own defaults
// Prints one line of key=value pairs.
#include <GL/gl.h>
#include <GL/glu.h>

#include <malloc.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/GlCallCodes.h"
#include "bench/GlCallPlayer.h"
#include "platform/Startup.h"
#include "platform/x11/X11Platform.h"
#include "scene/InitGL.h"

namespace {

struct Recording {
    std::vector<unsigned char> bytes;
    std::vector<std::size_t> frameStarts;  // offsets of each frame's first call
    std::size_t points = 0;                // glBegin(GL_POINTS) over all frames
};

bool load(const char* path, Recording& r) {
    // One allocation of the file's size, kept to the end: growing a buffer
    // and freeing the old ones would move glibc's own mmap and trim
    // thresholds, and so change the very heap behaviour being measured.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0) return false;
    r.bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(r.bytes.data()), size)) return false;
    r.frameStarts.reserve(4096);
    std::size_t at = 0, start = 0;
    while (at < r.bytes.size()) {
        const unsigned op = r.bytes[at];
        if (op >= opCount) return false;
        const std::size_t callSize = 1 + sizeof(double) * static_cast<std::size_t>(glCallArgCounts[op]);
        if (at + callSize > r.bytes.size()) return false;
        if (op == opBegin) {
            double mode;
            std::memcpy(&mode, &r.bytes[at + 1], sizeof mode);
            if (mode == GL_POINTS) ++r.points;
        }
        at += callSize;
        if (op == opSwap) {
            r.frameStarts.push_back(start);
            start = at;
        }
    }
    return !r.frameStarts.empty();
}

// CPU time of all the process's threads (ours and the GL driver's).
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_replay RECORDING [--seconds S] [--heap program|trim|glibc]\n");
        return 2;
    }
    double seconds = 10;
    std::string heap = "program";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--seconds") seconds = std::stod(value);
        else if (option == "--heap") heap = value;
        else {
            std::fprintf(stderr, "frame_replay: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (heap == "program") {
        platform::tuneHeapForGl();
    } else if (heap == "trim") {
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    } else if (heap != "glibc") {
        std::fprintf(stderr, "frame_replay: --heap takes program, trim or glibc\n");
        return 2;
    }

    Recording recording;
    if (!load(argv[1], recording)) {
        std::fprintf(stderr, "frame_replay: cannot read a recording from %s\n", argv[1]);
        return 1;
    }
    std::string error;
    auto platform = platform::x11::openX11Platform(error);
    if (!platform) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    platform::WindowEvents events;
    const auto window = platform->createWindow(&events, 0, 100, 100);
    const platform::Rect screen = platform->screenRectPixels();
    platform->moveWindow(window, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top);
    platform->setBorderless(window);
    platform->showWindow(window, true);
    const auto dc = platform->getDC(window);
    sparks::initGL(*platform, dc);
    glClearColor(0, 0, 0, 0);
    glViewport(0, 0, screen.right - screen.left, screen.bottom - screen.top);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(-1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    platform->processPendingEvents();

    using Clock = std::chrono::steady_clock;
    const auto& starts = recording.frameStarts;
    // A first pass, not timed, lets the heap and the driver reach their steady state.
    for (std::size_t start : starts) {
        playGlFrame(recording.bytes.data(), start);
        platform->swapBuffers(dc);
    }
    long frames = 0;
    const auto begin = Clock::now();
    const double cpuBegin = processCpuMs();
    double elapsed = 0;
    while (elapsed < seconds) {
        for (std::size_t start : starts) {
            playGlFrame(recording.bytes.data(), start);
            platform->swapBuffers(dc);
            ++frames;
        }
        elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    }
    const double cpu = processCpuMs() - cpuBegin;
    std::printf(
        "frames=%ld seconds=%.3f ms_per_frame=%.4f cpu_ms_per_frame=%.4f fps=%.2f particles=%.1f rss_kb=%ld "
        "hwm_kb=%ld anon_kb=%ld\n",
        frames, elapsed, 1000 * elapsed / static_cast<double>(frames), cpu / static_cast<double>(frames),
        static_cast<double>(frames) / elapsed,
        static_cast<double>(recording.points) / static_cast<double>(starts.size()), statusKb("VmRSS:"),
        statusKb("VmHWM:"), statusKb("RssAnon:"));
    return 0;
}
