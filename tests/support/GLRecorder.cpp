/*
 * Defines GL and GLU entry points and the two platform clock functions under their real names, so
 * that code linked with it fills a list instead of drawing. Each GL function tests the recording
 * flag and, when it is set, appends its name and arguments to the one shared recorder, which tests
 * then query by name, count or nesting. Nothing here empties the list, so calls add up until the
 * recorder is cleared.
 */
#include "tests/support/GLRecorder.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include "platform/Clock.h"

namespace glrec {

namespace {
// Constant-initialised, so it exists before any code runs and a call that
// records nothing costs no more than a flag test (the benchmarks count on it).
constinit Recorder theRecorder;
}  // namespace

Recorder& recorder() { return theRecorder; }

std::vector<Call> Recorder::named(const std::string& fn) const {
    std::vector<Call> out;
    for (const auto& c : calls)
        if (c.fn == fn) out.push_back(c);
    return out;
}

std::vector<std::string> Recorder::names() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.fn);
    return out;
}

int Recorder::count(const std::string& fn) const { return static_cast<int>(named(fn).size()); }

// Walks the calls once in order and returns the first fault, with the zero-based position in calls
// where one call is to blame.
std::string Recorder::structureFault() const {
    bool inBegin = false;
    int depth = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& fn = calls[i].fn;
        if (fn == "glBegin") {
            if (inBegin) return "nested glBegin at call " + std::to_string(i);
            inBegin = true;
        } else if (fn == "glEnd") {
            if (!inBegin) return "glEnd without glBegin at call " + std::to_string(i);
            inBegin = false;
        } else if (fn == "glPushMatrix") {
            ++depth;
        } else if (fn == "glPopMatrix") {
            // Testing the depth at each pop catches a pop that comes before its push: that pair
            // would end at 0 and pass the final check.
            if (--depth < 0) return "glPopMatrix without push at call " + std::to_string(i);
        } else if (inBegin && fn != "glColor4d" && fn != "glVertex3d") {
            // A further call allowed between glBegin and glEnd has to be added to this condition,
            // or it is reported here.
            return fn + " inside glBegin/glEnd at call " + std::to_string(i);
        }
    }
    if (inBegin) return "glBegin never ended";
    if (depth != 0) return "unbalanced matrix stack";
    return "";
}

}  // namespace glrec

namespace {

bool on() { return glrec::recorder().recording; }

// Does not test the flag itself: callers ask on() first, so no argument vector is built while
// recording is off.
void rec(const char* fn, std::vector<double> args = {}) { glrec::recorder().calls.push_back({fn, std::move(args)}); }

}  // namespace

extern "C" {

void glBegin(GLenum mode) {
    if (on()) rec("glBegin", {double(mode)});
}
void glEnd() {
    if (on()) rec("glEnd");
}
void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
    if (on()) rec("glColor4d", {r, g, b, a});
}
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    if (on()) rec("glVertex3d", {x, y, z});
}
void glPointSize(GLfloat size) {
    // Widening keeps the float's rounding: 0.1f is recorded as about 0.1000000015, which does not
    // equal the double 0.1.
    if (on()) rec("glPointSize", {size});
}
void glClear(GLbitfield mask) {
    // Runs before the call is recorded, so a hook that empties the list leaves this glClear as its
    // first entry.
    if (glrec::recorder().onClear) glrec::recorder().onClear(glrec::recorder().onClearContext);
    if (on()) rec("glClear", {double(mask)});
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    if (on()) rec("glClearColor", {r, g, b, a});
}
void glShadeModel(GLenum mode) {
    if (on()) rec("glShadeModel", {double(mode)});
}
void glDepthFunc(GLenum func) {
    if (on()) rec("glDepthFunc", {double(func)});
}
void glEnable(GLenum cap) {
    if (on()) rec("glEnable", {double(cap)});
}
void glDisable(GLenum cap) {
    if (on()) rec("glDisable", {double(cap)});
}
void glBlendFunc(GLenum s, GLenum d) {
    if (on()) rec("glBlendFunc", {double(s), double(d)});
}
void glLightfv(GLenum light, GLenum pname, const GLfloat* v) {
    // Reads four floats whatever pname is, so v must point to at least four while recording.
    if (on()) rec("glLightfv", {double(light), double(pname), v[0], v[1], v[2], v[3]});
}
void glPushMatrix() {
    if (on()) rec("glPushMatrix");
}
void glPopMatrix() {
    if (on()) rec("glPopMatrix");
}
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    if (on()) rec("glRotated", {angle, x, y, z});
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (on()) rec("glViewport", {double(x), double(y), double(w), double(h)});
}
void glMatrixMode(GLenum mode) {
    if (on()) rec("glMatrixMode", {double(mode)});
}
void glLoadIdentity() {
    if (on()) rec("glLoadIdentity");
}
void gluOrtho2D(GLdouble l, GLdouble r, GLdouble b, GLdouble t) {
    if (on()) rec("gluOrtho2D", {l, r, b, t});
}

}  // extern "C"

namespace platform {
// Time stands still until a test stores a new reading, whether or not calls are being recorded.
std::int32_t elapsedTimeMs() { return glrec::recorder().elapsedMs; }
std::int64_t pacingClockMicros() { return glrec::recorder().pacingMicros; }
}  // namespace platform
