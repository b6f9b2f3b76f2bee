// Counts heap allocations around the per-move code: moving entities and
// particles must not allocate (only addTail creates its ring).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "particles/Particle.h"
#include "particles/PointEntity.h"

namespace {
long allocations = 0;
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(Allocation, MovingAllocatesNothing) {
    sparks::PointEntity e;
    e.force.direction.x = 0.1;
    sparks::Particle withTail;
    sparks::Particle plain;

    const long beforeTail = allocations;
    withTail.addTail(20, sparks::ColourType{}, sparks::ColourType{});
    EXPECT_EQ(allocations - beforeTail, 1);  // the ring

    withTail.lifespan = 50;
    plain.lifespan = 50;
    const long before = allocations;
    for (int i = 0; i < 100; ++i) {
        e.move();
        withTail.move();  // records, wraps, then fades and dies
        plain.move();
        plain.reset();
        plain.lifespan = 50;
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_FALSE(withTail.alive());
}
