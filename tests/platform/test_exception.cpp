/*
 * Checks that an Exception built from non-ASCII text gives it back as UTF-8 from what() and
 * unchanged in Message.
 */
#include "Exception.h"
#include <gtest/gtest.h>

TEST(Exception, CarriesMessageAsTextAndUtf8)
{
    try {
        throw Exception(QStringLiteral("Gerät fehlt"));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Gerät fehlt");
        EXPECT_EQ(static_cast<const Exception&>(e).Message, QStringLiteral("Gerät fehlt"));
    }
}
