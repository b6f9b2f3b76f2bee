#pragma once
#include <string>

namespace sparks {

// A named level-of-detail quantity: current runs from -1 (min) to +1 (max).
// The name "unset" marks a record that holds no setting.
class LODItem {
public:
    double min = -2;
    double max = -2;
    double current = -2;
    std::string name = "unset";

    // Kept with no caller: every class with state can be put back as constructed.
    void reset();
};

}  // namespace sparks
