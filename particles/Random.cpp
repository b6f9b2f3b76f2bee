#include "particles/Random.h"

#include <chrono>
#include <stdexcept>

namespace sparks {
namespace {

// splitmix64: small, fast and good enough for visual noise.
std::uint64_t state = 0x9E3779B97F4A7C15ull;
ScriptedDraws* scripted = nullptr;

std::uint64_t nextBits() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

float rnd() {
    if (scripted) return scripted->take();
    // 24 random bits fill a float's mantissa exactly, so the draw is never 1.0.
    return static_cast<float>(nextBits() >> 40) * (1.0f / 16777216.0f);
}

void seedRandom(std::uint64_t seed) { state = seed; }

void seedRandomFromClock() {
    seedRandom(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

ScriptedDraws::ScriptedDraws(std::vector<float> draws) : draws_(std::move(draws)), previous_(scripted) {
    scripted = this;
}

ScriptedDraws::~ScriptedDraws() { scripted = previous_; }

float ScriptedDraws::take() {
    if (next_ >= draws_.size()) throw std::out_of_range("more random draws than scripted");
    return draws_[next_++];
}

}  // namespace sparks
