// libFuzzer target over translation files (built with clang when
// TARNWICK_FUZZ is on). Run by hand, for instance:
//   build-fuzz/bin/fuzz_translation -max_total_time=300 -max_len=65536 NEW_CORPUS tests/fuzz/corpus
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
