// Drawing a particle: its tail as a line strip that brightens from the oldest
// recorded position to the newest and ends at the current position, then its
// point. Every vertex is sent with alpha 0.5 in the entity's colour scaled by
// the vertex's brightness. The ring holds at most 32767 slots (addTail caps it),
// so every slot number fits 16 bits; the counters run in 32 bits so that a
// full ring cannot wrap them.
#include <GL/gl.h>

#include "particles/Particle.h"

namespace sparks {
namespace {

constexpr double alpha = 0.5;

void colour(const ColourType& c, double shade) { glColor4d(c.r * shade, c.g * shade, c.b * shade, alpha); }

void vertex(const Point& p) { glVertex3d(p.x, p.Y, p.z); }

}  // namespace

void Particle::draw() const {
    const std::int32_t R = tailIndex;
    const std::int32_t F = fadeCount;
    const std::int32_t L = tailLength;
    std::int32_t tailStart = 1;
    if (R + F > L) tailStart = 1 + (R + F - L);

    if (tailOn) {
        glBegin(GL_LINE_STRIP);
        std::int32_t vertexNo = 1;
        if (tailWrapped) {
            for (std::int32_t slot = R + F; slot <= L; ++slot) {
                colour(pe.colour, static_cast<double>(vertexNo) / L);
                vertex(tailPoints[static_cast<std::size_t>(slot - 1)]);
                ++vertexNo;
            }
        }
        const double divisor = tailWrapped ? L : R;
        for (std::int32_t slot = tailStart; slot <= R - 1; ++slot) {
            colour(pe.colour, static_cast<double>(vertexNo) / divisor);
            vertex(tailPoints[static_cast<std::size_t>(slot - 1)]);
            ++vertexNo;
        }
        const int heads = vertexNo == 1 ? 2 : 1;
        for (int i = 0; i < heads; ++i) {
            colour(pe.colour, 1);
            vertex(pe.position);
        }
        glEnd();
    }

    if (drawPoint) {
        glPointSize(static_cast<float>(drawPointSize));
        glBegin(GL_POINTS);
        colour(pe.colour, 1);
        vertex(pe.position);
        glEnd();
    }
}

}  // namespace sparks
