#include "particles/Genome.h"

#include <algorithm>

#include "particles/Convert.h"
#include "particles/Random.h"

namespace sparks {

void Genome::randomiseGenome(std::int32_t minLen, std::int32_t maxLen) {
    const float r = rnd();
    const std::int64_t span = static_cast<std::int64_t>(maxLen) - minLen;
    const std::int32_t n = toInt32(static_cast<double>(r) * static_cast<double>(span));
    // Lengths outside 0..maxLength cannot be held; keep within them.
    const std::int64_t length = std::clamp<std::int64_t>(static_cast<std::int64_t>(minLen) + n, 0, maxLength);
    genomeLength = static_cast<std::int16_t>(length);
    genomeBytes.assign(static_cast<std::size_t>(genomeLength), 0);
    for (auto& byte : genomeBytes) byte = toByte(static_cast<double>(rnd()) * 255);
}

std::int32_t Genome::getGenomeLength() const { return genomeLength; }

void Genome::setGenome(std::span<const std::uint8_t> newGenome) {
    const std::size_t n = std::min<std::size_t>(newGenome.size(), maxLength);
    genomeLength = static_cast<std::int16_t>(n);
    genomeBytes.assign(newGenome.begin(), newGenome.begin() + static_cast<std::ptrdiff_t>(n));
}

void Genome::getFromGenome(std::int32_t index, std::int32_t length, std::span<std::uint8_t> destBytes) const {
    if (genomeLength <= 0) return;  // nothing to read, and no division by 0
    std::int32_t p = index % genomeLength;
    // A remainder of 0 or below names the position as many steps back from the
    // end, which keeps the copy circular and inside the genome.
    if (p <= 0) p += genomeLength;
    // At most `length`, so the smaller of the two fits in 32 bits.
    const auto count =
        static_cast<std::int32_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(destBytes.size())));
    for (std::int32_t i = 1; i <= count; ++i) {
        destBytes[static_cast<std::size_t>(i - 1)] = genomeBytes[static_cast<std::size_t>(p - 1)];
        p = (p % genomeLength) + 1;
    }
}

void Genome::mutateGenome(double factor) {
    const float threshold = toSingle(factor);
    for (auto& byte : genomeBytes) {
        const float x = rnd();
        if (!(threshold > x)) continue;
        const double y = rnd();
        const int step = y > 0.5 ? 1 : (y < 0.5 ? -1 : 0);
        int v = byte + step;
        if (v == -1) v = 255;
        if (v == 256) v = 0;
        byte = static_cast<std::uint8_t>(v);
    }
}

}  // namespace sparks
