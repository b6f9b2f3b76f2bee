#pragma once

namespace sparks {

// Physical properties carried by every particle; nothing reads them yet.
class PhysicsEntity {
public:
    bool solid = true;
    double bounciness = 0.3;

    void reset();
};

}  // namespace sparks
