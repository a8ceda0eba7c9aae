/*
 * Checks that the Linux language model declares the device not eligible, yet still hands out a
 * session whose plain and structured requests become ready and then throw.
 */
#include "platform/linux/linux_language_model.h"

#include "support/event_loop_spin.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(LinuxLanguageModelTest, ReportsNoModelAndRefusesEveryRequest) {
    LinuxLanguageModel model;
    EXPECT_EQ(model.availability(), LanguageModelAvailability::deviceNotEligible);
    EXPECT_FALSE(model.supportsLocale(QStringLiteral("en-US")));

    const auto session = model.makeSession(QStringLiteral("instructions"));
    auto text = session->respond(QStringLiteral("prompt"), {}, {});
    ASSERT_TRUE(test::spinUntilReady(text));
    // An answer reaches ADD_FAILURE; an exception of another type passes the catch and fails the
    // test too.
    try {
        test::resultOf(text);
        ADD_FAILURE() << "answered without a model";
    } catch (const LanguageModelError& error) {
        EXPECT_EQ(error.kind(), LanguageModelError::Kind::unavailable);
    }
    auto structured = session->respondStructured(QStringLiteral("prompt"), {}, true, {}, {});
    ASSERT_TRUE(test::spinUntilReady(structured));
    // Only the exception's type is checked here, not its kind.
    EXPECT_THROW(test::resultOf(structured), LanguageModelError);
}

} // namespace
} // namespace pemroy
