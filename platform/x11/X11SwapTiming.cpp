// What the display tells of a window's frames: its refresh, whether the last
// frame handed over has been shown, whether the monitor is on. The frame
// pacer (scene/) decides from these alone; nothing here knows its rules.
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Clock.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

constexpr int kMinMilliHz = 45000, kMaxMilliHz = 250000;  // what swaps alone may tell
constexpr std::size_t kGapsMeasured = 16;
// A round trip: not every frame, but twice a tick while the monitor is on,
// and while it is off often enough that drawing resumes soon after it is on.
constexpr std::int64_t kPowerCheckMicros = 250000, kPowerCheckOffMicros = 100000;

bool offers(const char* extensions, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* p = extensions; p && (p = std::strstr(p, name)); p += length)
        if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

template <typename F>
F glxProc(const char* name) {
    return reinterpret_cast<F>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

void lookUpGlx(X11State& s) {
    auto& t = s.glxTiming;
    if (t.looked) return;
    t.looked = true;
    const char* extensions = glXQueryExtensionsString(s.display, s.screen);
    if (offers(extensions, "GLX_EXT_swap_control"))
        t.swapIntervalExt = glxProc<decltype(t.swapIntervalExt)>("glXSwapIntervalEXT");
    if (offers(extensions, "GLX_MESA_swap_control"))
        t.swapIntervalMesa = glxProc<decltype(t.swapIntervalMesa)>("glXSwapIntervalMESA");
    if (offers(extensions, "GLX_OML_sync_control")) {
        t.syncValues = glxProc<decltype(t.syncValues)>("glXGetSyncValuesOML");
        t.mscRate = glxProc<decltype(t.mscRate)>("glXGetMscRateOML");
    }
}

// What a display tells outside any refresh a monitor has is no refresh.
int milliHz(double hz) { return hz >= 20 && hz <= 1000 ? static_cast<int>(std::lround(hz * 1000)) : 0; }

// The refresh of the mode of the CRTC that holds most of the window, else the
// screen's current rate.
int randrMilliHz(X11State& s, Window w, const WindowRecord& r) {
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(s.display, &eventBase, &errorBase)) return 0;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(s.display, w, s.root, 0, 0, &x, &y, &child);
    int best = 0;
    long bestOverlap = -1;
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(s.display, s.root)) {
        for (int i = 0; i < res->ncrtc; ++i) {
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(s.display, res, res->crtcs[i]);
            if (!crtc) continue;
            const long across =
                std::min<long>(x + r.knownWidth, crtc->x + static_cast<long>(crtc->width)) - std::max<long>(x, crtc->x);
            const long down = std::min<long>(y + r.knownHeight, crtc->y + static_cast<long>(crtc->height)) -
                              std::max<long>(y, crtc->y);
            const long overlap = across > 0 && down > 0 ? across * down : 0;
            for (int m = 0; crtc->mode != None && m < res->nmode; ++m) {
                const XRRModeInfo& mode = res->modes[m];
                if (mode.id != crtc->mode || overlap <= bestOverlap) continue;
                double lines = mode.vTotal;
                if (mode.modeFlags & RR_DoubleScan) lines *= 2;
                if (mode.modeFlags & RR_Interlace) lines /= 2;
                const double dots = static_cast<double>(mode.hTotal) * lines;
                const int rate = dots > 0 ? milliHz(static_cast<double>(mode.dotClock) / dots) : 0;
                if (rate > 0) {
                    best = rate;
                    bestOverlap = overlap;
                }
            }
            XRRFreeCrtcInfo(crtc);
        }
        XRRFreeScreenResources(res);
    }
    if (best > 0) return best;
    if (XRRScreenConfiguration* config = XRRGetScreenInfo(s.display, s.root)) {
        best = milliHz(XRRConfigCurrentRate(config));
        XRRFreeScreenConfigInfo(config);
    }
    return best;
}

int displayMilliHz(X11State& s, Window w, const WindowRecord& r) {
    lookUpGlx(s);
    std::int32_t numerator = 0, denominator = 0;
    if (s.glxTiming.mscRate && s.glxTiming.mscRate(s.display, w, &numerator, &denominator) && denominator > 0)
        if (const int rate = milliHz(static_cast<double>(numerator) / denominator)) return rate;
    return randrMilliHz(s, w, r);
}

// Where the display tells no refresh: swaps that wait for it return on its
// grid, so the gaps between their returns are whole numbers of one refresh.
// Frames that take longer than a refresh still land on the grid; swaps that
// never wait give gaps with no common step, and no refresh is claimed.
// Frames of an even cost give even gaps too, so the swaps must also have
// waited for most of the time between them: where they never wait, a swap
// is a copy, a small part of a frame.
void measureRefresh(SwapTiming& t, std::int64_t gap, std::int64_t waited) {
    if (t.measuredMilliHz || gap <= 0) return;
    t.gaps.push_back(gap);
    t.waits.push_back(waited);
    if (t.gaps.size() < kGapsMeasured) return;
    const std::int64_t shortest = *std::min_element(t.gaps.begin(), t.gaps.end());
    std::size_t onGrid = 0;
    std::int64_t total = 0, refreshes = 0;
    for (std::int64_t g : t.gaps) {
        const std::int64_t multiple = shortest > 0 ? (g + shortest / 2) / shortest : 0;
        const std::int64_t off = g - multiple * shortest;
        if (multiple > 0 && off * 16 <= shortest && -off * 16 <= shortest) {
            ++onGrid;
            total += g;
            refreshes += multiple;
        }
    }
    // The mean over the gaps on the grid, not the shortest: a swap that came
    // back late makes the gap after it short.
    const std::int64_t rate = total > 0 ? refreshes * 1000000000LL / total : 0;
    std::int64_t spanned = 0, waitedAll = 0;
    for (std::size_t i = 0; i < t.gaps.size(); ++i) {
        spanned += t.gaps[i];
        waitedAll += t.waits[i];
    }
    if (onGrid * 4 >= t.gaps.size() * 3 && rate >= kMinMilliHz && rate <= kMaxMilliHz && waitedAll * 2 >= spanned)
        t.measuredMilliHz = static_cast<int>(rate);
    t.gaps.erase(t.gaps.begin());
    t.waits.erase(t.waits.begin());
}

}  // namespace

bool displayOn(X11State& s) {
    auto& p = s.power;
    const std::int64_t now = pacingClockMicros();
    if (!p.asked) {
        p.asked = true;
        int eventBase = 0, errorBase = 0;
        p.dpms = DPMSQueryExtension(s.display, &eventBase, &errorBase) && DPMSCapable(s.display);
    } else if (now - p.checkedMicros < (p.on ? kPowerCheckMicros : kPowerCheckOffMicros)) {
        return p.on;
    }
    p.checkedMicros = now;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    // Standby, Suspend and Off all leave the screen dark.
    p.on = !p.dpms || !DPMSInfo(s.display, &level, &enabled) || !enabled || level == DPMSModeOn;
    return p.on;
}

// At most one frame shown per refresh, and no tearing: the driver's default
// interval is not to be trusted, so it is set where the driver lets us.
void setSwapInterval(X11State& s, Window w, WindowRecord& r) {
    if (r.swapIntervalSet) return;
    r.swapIntervalSet = true;
    lookUpGlx(s);
    if (s.glxTiming.swapIntervalExt) s.glxTiming.swapIntervalExt(s.display, w, 1);
    else if (s.glxTiming.swapIntervalMesa) s.glxTiming.swapIntervalMesa(1);
}

DisplayCounter displayCounter(X11State& s, Window w) {
    lookUpGlx(s);
    std::int64_t ust = 0, msc = 0, sbc = 0;
    if (!s.glxTiming.syncValues || !s.glxTiming.syncValues(s.display, w, &ust, &msc, &sbc)) return {};
    return {msc, ust};
}

// The swap's return: a swap that waits for the refresh returns at it.
void noteSwap(WindowRecord& r, std::int64_t calledMicros, std::int64_t mscBefore) {
    SwapTiming& t = r.swaps;
    const std::int64_t now = pacingClockMicros();
    if (t.lastReturnMicros >= 0 && !t.displayMilliHz) measureRefresh(t, now - t.lastReturnMicros, now - calledMicros);
    t.lastReturnMicros = now;
    t.mscBeforeLast = mscBefore;
}

DisplayTiming swapTimingOf(X11State& s, Window w, WindowRecord& r) {
    DisplayTiming timing;
    timing.drawable = r.contextBound;
    timing.on = displayOn(s);
    if (!r.contextBound) return timing;
    SwapTiming& t = r.swaps;
    if (!t.refreshAsked) {
        t.refreshAsked = true;
        t.displayMilliHz = displayMilliHz(s, w, r);
    }
    timing.refreshMilliHz = t.displayMilliHz ? t.displayMilliHz : t.measuredMilliHz;
    if (t.lastReturnMicros < 0) return timing;
    timing.shownAtMicros = t.lastReturnMicros;
    const std::int64_t period = timing.refreshMilliHz > 0 ? 1000000000LL / timing.refreshMilliHz : 0;
    if (t.mscBeforeLast < 0 || period <= 0) return timing;
    const DisplayCounter counter = displayCounter(s, w);
    if (counter.msc < 0) return timing;
    timing.shown = counter.msc > t.mscBeforeLast;
    // The counter's clock is the monotonic one on Linux; one that is not (a
    // reading far from now) says only whether the frame was shown.
    const std::int64_t now = pacingClockMicros();
    if (!timing.shown || counter.ust <= now - 1000000 || counter.ust > now + 1000000) return timing;
    // Shown at the first refresh after the swap, or at the one the swap
    // waited for where it returned later.
    std::int64_t at = counter.ust - (counter.msc - t.mscBeforeLast - 1) * period;
    if (t.lastReturnMicros > at + period / 2) at += (t.lastReturnMicros - at + period / 2) / period * period;
    timing.shownAtMicros = at;
    return timing;
}

}  // namespace platform::x11
