#pragma once
// Under a test no box waits for a user. Every test main calls
// FailOnModalBoxes(): a box that would open fails the running test with its
// caption and text, and the code goes on as if its default button had been
// pressed. A test about a box itself lets boxes open while a RealBoxes
// object lives, and closes them.

#include "ModalBox.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdio>

inline void FailOnModalBoxes()
{
    platform::SetModalBoxStandIn([](const QString& caption, const QString& text) {
        const QByteArray what = QStringLiteral("A box would wait for a user under a test: \"%1\": %2")
                                    .arg(caption, text)
                                    .toLocal8Bit();
        // Also on standard error: code such as the probe's ends the program
        // right after its box.
        std::fprintf(stderr, "%s\n", what.constData());
        std::fflush(stderr);
        ADD_FAILURE() << what.constData();
    });
}

class RealBoxes {
public:
    RealBoxes() { platform::SetModalBoxStandIn({}); }
    ~RealBoxes() { FailOnModalBoxes(); }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;
};
