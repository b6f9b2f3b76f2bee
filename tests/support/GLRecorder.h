#pragma once
// A recording stand-in for libGL, GLU and the frame clock, linked into unit tests
// in place of the real libraries. Every call lands in glRecorder().calls.
#include <string>
#include <vector>

namespace glrec {

struct Call {
    std::string fn;
    std::vector<double> args;
};

struct Recorder {
    std::vector<Call> calls;
    int elapsedMs = 0;              // what the frame clock answers
    std::int64_t pacingMicros = 0;  // what the pacing clock answers
    bool recording = true;
    // Runs in each glClear, recorded or not: a frame's drawing begins.
    void (*onClear)(void* context) = nullptr;
    void* onClearContext = nullptr;

    void clear() { calls.clear(); }
    // Calls whose name is fn, in order.
    std::vector<Call> named(const std::string& fn) const;
    std::vector<std::string> names() const;
    int count(const std::string& fn) const;
    // "" when every glBegin has its glEnd (none nested) and pushes match pops;
    // otherwise what is wrong.
    std::string structureFault() const;
};

Recorder& recorder();

}  // namespace glrec
