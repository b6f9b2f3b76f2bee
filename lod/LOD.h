#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lod/LODItem.h"

namespace sparks {

// Steers its settings towards a target frame rate. Every fifth call of
// updateLODLevels writes a status line "fps,level,Triangles" to the sink,
// folds the relative frame-rate error into a smoothed level and moves every
// setting's current by an asymmetric step (large below the target, small
// above it), with a slow leak towards the middle of each range.
class LOD {
public:
    using StatusSink = std::function<void(const std::string&)>;

    explicit LOD(StatusSink statusSink = {});

    void addSetting(const std::string& name, double min, double max, double current = 0);
    // Kept with no caller in the program: the unscaled read beside the scaled one.
    double getSetting(std::string_view name) const;
    double getSettingScaled(std::string_view name) const;

    void setTargetFPS(double tFPS);
    // Kept with no caller in the program: the smoothed level, as the status line shows it.
    double getLevel() const;
    void updateLODLevels(double cFPS);

    static constexpr double smoothing = 10;
    static constexpr double inertia = 10000;
    static constexpr double upGain = 1;
    static constexpr double downGain = 100;
    static constexpr std::int16_t updateInterval = 5;
    // Kept in the generic controller: its status line shows the scaled value
    // of the setting by this name, the scene's particle count.
    static constexpr std::string_view statusSetting = "Triangles";

private:
    const LODItem* find(std::string_view name) const;

    double level = 0;
    std::vector<LODItem> settings;
    double targetFPS = 30;
    double currentFPS = 30;
    std::int16_t callCount = 0;
    StatusSink statusSink_;
};

}  // namespace sparks
