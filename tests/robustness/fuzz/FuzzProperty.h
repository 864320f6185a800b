#pragma once

// What the fuzzers share: a property that fails ends the run with its name,
// and libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}
