// libFuzzer target: any rows of the friendly list, written as the close
// writes "whitelist.dat" and read back as the start-up reads it, come back
// the same (WhitelistFuzzEntry.h). Built with clang when TARNWICK_FUZZ is on;
// it needs the formats library only. Run by hand, for instance:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF
//   cmake --build build-fuzz --target fuzz_whitelist
//   build-fuzz/bin/fuzz_whitelist -max_total_time=300 NEW_CORPUS tests/fuzz/corpus_whitelist
// Merge what it finds into tests/fuzz/corpus_whitelist with -merge=1 to
// have the tests replay it.
#include "WhitelistFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const WhitelistFuzzResult result = FuzzWhitelistRoundTrip(data, size);
    if (!result.Same) {
        std::fprintf(stderr, "%s", qPrintable(result.Report));
        std::abort();
    }
    return 0;
}
