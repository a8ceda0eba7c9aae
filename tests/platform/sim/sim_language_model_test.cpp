/*
 * Runs a scripted language model through its sessions and checks both what the caller gets back
 * and what the model recorded. Replies are queued with enqueue() and taken from the front, one for
 * each call that reaches the model; calls() then lists the requests in the order they arrived.
 * respond() and respondStructured() return coroutine tasks, so a test spins the event loop until
 * the task is ready and then reads it with resultOf(), which returns the value or rethrows the
 * error. Each test builds its own model, so no script or record carries over.
 */
#include "platform/sim/sim_language_model.h"
#include "platform/support/async/cancellation_error.h"

#include "support/event_loop_spin.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using test::resultOf;
using test::spinUntilReady;

// EXPECT is used for the wait because gtest's fatal ASSERT macros only work in functions that
// return void, and this one returns the answer.
QString answerOf(LanguageModelSession& session, const QString& prompt,
                 CancellationToken token = {}) {
    GenerationOptions options;
    // The first test looks for this 64 in the recorded options. The temperature is left alone, so
    // the 0.0 expected there is the default.
    options.maximumResponseTokens = 64;
    auto task = session.respond(prompt, options, token);
    EXPECT_TRUE(spinUntilReady(task));
    return resultOf(task);
}

TEST(SimLanguageModelTest, AnswersInScriptedOrderAndRecordsEveryRequestExactly) {
    SimLanguageModel model;
    model.enqueue(SimLanguageModelReply::answer(QStringLiteral("first")));
    // The delay makes this reply finish later than a call without one, so the order is checked for
    // both kinds.
    model.enqueue(SimLanguageModelReply::answer(QStringLiteral("second"), 5ms));
    // Set before any call is made, yet it must not answer the first two: queued replies go first.
    // Only "c" finds the queue empty and comes back as "C".
    model.setResponder([](const SimLanguageModelCall& call) {
        return SimLanguageModelReply::answer(call.prompt.toUpper());
    });

    // The line break here and the blanks in the prompts below are deliberate: a model that trimmed
    // its input would fail the exact comparisons on the recorded calls.
    const auto session = model.makeSession(QStringLiteral("Be brief.\n"));
    EXPECT_EQ(answerOf(*session, QStringLiteral(" a ")), QStringLiteral("first"));
    EXPECT_EQ(answerOf(*session, QStringLiteral("b\n")), QStringLiteral("second"));
    EXPECT_EQ(answerOf(*session, QStringLiteral("c")), QStringLiteral("C"))
        << "the responder answers once the queue is empty";

    const QList<SimLanguageModelCall> calls = model.calls();
    // Fatal, because the lines below index into the list and would read past its end if a call
    // were missing.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].instructions, QStringLiteral("Be brief.\n"));
    EXPECT_EQ(calls[0].prompt, QStringLiteral(" a "));
    EXPECT_EQ(calls[1].prompt, QStringLiteral("b\n"));
    EXPECT_EQ(calls[0].options.temperature, 0.0);
    EXPECT_EQ(calls[0].options.maximumResponseTokens, 64);
    EXPECT_FALSE(calls[0].schema.has_value());
    // Three calls went through one session, so sessions are counted when made, not when used.
    EXPECT_EQ(model.sessionCount(), 1);
}

TEST(SimLanguageModelTest, ScriptedFailuresArriveWithTheirKind) {
    struct Case {
        const char* name;
        std::optional<SimLanguageModelReply> reply; // none: nothing scripted
        LanguageModelError::Kind expected;
    };
    const Case cases[] = {
        {"context window",
         SimLanguageModelReply::failure(LanguageModelError::Kind::contextWindowExceeded),
         LanguageModelError::Kind::contextWindowExceeded},
        {"unavailable", SimLanguageModelReply::failure(LanguageModelError::Kind::unavailable),
         LanguageModelError::Kind::unavailable},
        {"nothing scripted", std::nullopt, LanguageModelError::Kind::generationFailed},
    };
    for (const Case& c : cases) {
        // A new model for each case keeps callCount() at 1 and leaves no reply from the case
        // before.
        SimLanguageModel model;
        if (c.reply) {
            model.enqueue(*c.reply);
        }
        const auto session = model.makeSession(QString());
        auto task = session->respond(QStringLiteral("x"), {}, {});
        ASSERT_TRUE(spinUntilReady(task)) << c.name;
        try {
            resultOf(task);
            // Reached only when resultOf() returns normally. An error of another type is not
            // caught here and fails the whole test through gtest.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const LanguageModelError& error) {
            EXPECT_EQ(error.kind(), c.expected) << c.name;
        }
        EXPECT_EQ(model.callCount(), 1) << c.name << ": a failed call is still recorded";
    }
}

TEST(SimLanguageModelTest, CancellationEndsAWaitingCall) {
    SimLanguageModel model;
    // Both replies are taken by the loop below, one per round, so their order must match the order
    // of the names.
    model.enqueue(SimLanguageModelReply::untilCancelled());
    model.enqueue(SimLanguageModelReply::answer(QStringLiteral("late"), 24h));
    const auto session = model.makeSession(QString());

    for (const char* name : {"until cancelled", "long delay"}) {
        // A token stays cancelled for good, so each round needs its own. It can be const because
        // cancel() changes state shared by the copies, not the handle.
        const CancellationToken token;
        auto task = session->respond(QStringLiteral("x"), {}, token);
        // Shows that the call is really waiting; had it already ended, cancelling would prove
        // nothing.
        EXPECT_FALSE(task.isReady()) << name;
        token.cancel();
        // With a reply that never comes or comes after 24 hours, only the cancellation can make
        // the task ready in time.
        ASSERT_TRUE(spinUntilReady(task)) << name;
        EXPECT_THROW(resultOf(task), CancellationError) << name;
    }

    const CancellationToken cancelled;
    cancelled.cancel();
    // Something is queued so that an empty script, which gives a LanguageModelError, cannot be
    // what ends the call.
    model.enqueue(SimLanguageModelReply::answer(QStringLiteral("unused")));
    auto task = session->respond(QStringLiteral("x"), {}, cancelled);
    ASSERT_TRUE(spinUntilReady(task));
    EXPECT_THROW(resultOf(task), CancellationError);
    // The count is still the 2 from the loop, so the reply queued last was not used up either.
    EXPECT_EQ(model.callCount(), 2) << "a call cancelled beforehand never reaches the model";
}

TEST(SimLanguageModelTest, StructuredAnswersAreDecodedIntoTheSchemaObject) {
    SimLanguageModel model;
    // Both the structured reply and the text reply must decode to this same object, so one
    // expected value serves both rounds.
    const QJsonObject envelope{{QStringLiteral("suggestions"), QJsonArray()}};
    const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")}};
    model.enqueue(SimLanguageModelReply::structuredAnswer(envelope));
    model.enqueue(SimLanguageModelReply::answer(QStringLiteral(R"({"suggestions":[]})")));
    // Text that does not parse as JSON has to surface as a LanguageModelError, not as an empty
    // object.
    model.enqueue(SimLanguageModelReply::answer(QStringLiteral("not json")));
    const auto session = model.makeSession(QString());

    for (const char* name : {"structured reply", "text reply holding an object"}) {
        auto task = session->respondStructured(QStringLiteral("p"), schema, true, {}, {});
        ASSERT_TRUE(spinUntilReady(task)) << name;
        EXPECT_EQ(resultOf(task), envelope) << name;
    }
    // The schema flag is true in the loop and false here, so calls[0] and calls[2] below show that
    // it is recorded per call.
    auto task = session->respondStructured(QStringLiteral("p"), schema, false, {}, {});
    ASSERT_TRUE(spinUntilReady(task));
    EXPECT_THROW(resultOf(task), LanguageModelError);

    const QList<SimLanguageModelCall> calls = model.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].schema, schema);
    EXPECT_TRUE(calls[0].includeSchemaInPrompt);
    EXPECT_FALSE(calls[2].includeSchemaInPrompt);
}

TEST(SimLanguageModelTest, AvailabilityAndLanguagesAreScriptable) {
    SimLanguageModel model;
    EXPECT_EQ(model.availability(), LanguageModelAvailability::available);
    // These work without any setup. They mix hyphen and underscore, and forms with and without a
    // script part, since all of them must lead to the language code.
    for (const char* identifier : {"ja-JP", "en_US", "zh-Hant-TW", "zh-CN", "ko-KR", "es-ES"}) {
        EXPECT_TRUE(model.supportsLocale(QString::fromLatin1(identifier))) << identifier;
    }
    EXPECT_FALSE(model.supportsLocale(QStringLiteral("fr-FR")));
    EXPECT_FALSE(model.supportsLocale(QStringLiteral("system")));

    // Replaces the default set instead of adding to it: ja-JP was accepted above and is refused
    // now. The capitals show that case is ignored, as "EN" matches en-GB.
    model.setSupportedLanguages({QStringLiteral("EN")});
    EXPECT_TRUE(model.supportsLocale(QStringLiteral("en-GB")));
    EXPECT_FALSE(model.supportsLocale(QStringLiteral("ja-JP")));
    model.setAvailability(LanguageModelAvailability::modelNotReady);
    EXPECT_EQ(model.availability(), LanguageModelAvailability::modelNotReady);
}

} // namespace
} // namespace pemroy
