// libFuzzer target over translation files (built with clang when
// TARNWICK_FUZZ is on). Run by hand, for instance:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF
//   cmake --build build-fuzz --target fuzz_translation
//   ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/fuzz_translation -max_total_time=300 NEW_CORPUS tests/fuzz/corpus
// (Qt keeps its font caches to the end of the process, which the leak check
// at exit would report.) Merge what it finds into tests/fuzz/corpus with
// -merge=1 to have the tests replay it.
#include "TranslationFuzzEntry.h"

#include <QApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTranslationFile(data, size);
    return 0;
}
