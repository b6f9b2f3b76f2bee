#pragma once
// The program's one random generator. Every draw is a single-precision value
// uniform in [0, 1); the callers' order of draws is part of their behaviour,
// so tests can replace the generator by a scripted sequence.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sparks {

float rnd();  // the next draw
void seedRandom(std::uint64_t seed);
void seedRandomFromClock();

// While alive, draws come from `draws` in order; running out throws
// std::out_of_range so a test sees an unexpected extra draw.
class ScriptedDraws {
public:
    explicit ScriptedDraws(std::vector<float> draws);
    ~ScriptedDraws();
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;
    std::size_t taken() const { return next_; }
    std::size_t remaining() const { return draws_.size() - next_; }
    float take();

private:
    std::vector<float> draws_;
    std::size_t next_ = 0;
    ScriptedDraws* previous_;
};

}  // namespace sparks
