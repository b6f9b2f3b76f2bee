#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace sparks {

// A variable-length byte sequence with random fill, circular reads and
// single-step mutation. Positions are 1-based, as callers count them.
class Genome {
public:
    static constexpr std::int32_t maxLength = 32767;

    // Length uniform-ish between minLen and maxLen (either order), then one
    // random byte per position: 1 + length draws in all.
    void randomiseGenome(std::int32_t minLen, std::int32_t maxLen);
    // Kept though the program only fills the genome: the four below complete its interface.
    std::int32_t getGenomeLength() const;
    void setGenome(std::span<const std::uint8_t> newGenome);
    // Copies `length` bytes starting at position index mod length, wrapping
    // from the last position to the first; destBytes[0] is position 1.
    void getFromGenome(std::int32_t index, std::int32_t length, std::span<std::uint8_t> destBytes) const;
    // Each byte steps up or down by one with probability `factor`, wrapping
    // between 0 and 255.
    void mutateGenome(double factor);

private:
    std::vector<std::uint8_t> genomeBytes;  // position p lives at index p - 1
    std::int16_t genomeLength = 0;
};

}  // namespace sparks
