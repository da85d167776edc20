#pragma once
// Session-like bytes for the compression benchmarks: tag-sized text blocks and sample records with
// slowly changing values.
#include <cstdint>
#include <random>
#include <string>

inline std::string SessionLikeBytes(size_t size, uint32_t seed)
{
    std::string s;
    s.reserve(size);
    std::mt19937 rng(seed);
    uint32_t value = 0;
    while (s.size() < size)
    {
        s += "(A";
        value += rng() % 5;
        const uint64_t t = s.size() * 100;
        s.append(reinterpret_cast<const char*>(&t), 8);
        s.append(reinterpret_cast<const char*>(&value), 4);
        if (rng() % 200 == 0)
            s += "<hCHS channel description text, unit and scaling>";
    }
    s.resize(size);
    return s;
}
