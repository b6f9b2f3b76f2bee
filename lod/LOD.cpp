/*
 * Holds named settings and nudges them all together from frame-rate readings. When an update is
 * due, the reading is blended into one shared level, and that level moves every item's current.
 * getSettingScaled then turns current into a value between the item's min and max.
 */
#include "lod/LOD.h"

#include "particles/Convert.h"
#include "particles/NumberText.h"

namespace sparks {

LOD::LOD(StatusSink statusSink) : statusSink_(std::move(statusSink)) {}

void LOD::addSetting(const std::string& name, double min, double max, double current) {
    LODItem item;
    item.min = min;
    item.max = max;
    item.name = name;
    item.current = current;
    settings.push_back(std::move(item));
}

// The pointer goes into settings, so a later addSetting may invalidate it. With duplicate names
// the first one added wins.
const LODItem* LOD::find(std::string_view name) const {
    for (const auto& item : settings)
        if (item.name == name) return &item;
    return nullptr;
}

double LOD::getSetting(std::string_view name) const {
    const LODItem* item = find(name);
    return item ? item->current : 0;
}

double LOD::getSettingScaled(std::string_view name) const {
    const LODItem* item = find(name);
    if (!item || item->name == "unset") return 0;
    // Maps -1..1 onto 0..1: a current of -0.999 between 10 and 10000 gives t = 0.0005 and v =
    // 14.995.
    const double t = (item->current + 1) / 2;
    double v = (item->max - item->min) * t + item->min;
    if (v < item->min) v = item->min;
    if (v > item->max) v = item->max;
    return v;
}

void LOD::setTargetFPS(double tFPS) { targetFPS = tFPS; }

double LOD::getLevel() const { return level; }

void LOD::updateLODLevels(double cFPS) {
    callCount = narrowInt16(callCount + 1);
    currentFPS = cFPS;
    if (callCount < updateInterval) return;

    // The level shown is still the one from the previous update.
    if (statusSink_)
        statusSink_(numberText(cFPS) + "," + numberText(level) + "," + numberText(getSettingScaled(statusSetting)));
    callCount = 0;

    // Every step below divides by the target; without one there is nothing to
    // steer towards, so the status line is all an update does.
    if (targetFPS == 0) return;

    const double relError = (currentFPS - targetFPS) / targetFPS;
    // The sign only picks the gain below; the step's direction comes from level, which lags behind
    // the error.
    const int errorSign = relError > 0 ? 1 : (relError < 0 ? -1 : 0);
    level = (level / smoothing) * (smoothing - 1) + relError / smoothing;
    if (level < -1) level = -1;
    if (level > 1) level = 1;

    for (auto& item : settings) {
        double step;
        if (errorSign > 0) {
            step = (upGain * level) / inertia;
        } else {
            std::int16_t boost = 1;
            // At 12 fps with a target of 24 boost is 5, so a level of -0.05 gives a step of
            // -0.0025.
            if (targetFPS * 0.67 > currentFPS) boost = toInt16((1 - currentFPS / targetFPS) * 10);
            step = ((downGain * level) / inertia) * boost;
        }
        item.current = (item.current / inertia) * (inertia - 1) + step;
        if (item.current < -1) item.current = -1;
        if (item.current > 1) item.current = 1;
    }
}

}  // namespace sparks
