#include "platform/linux/apertium_translation_engine.h"
#include "support/event_loop_spin.h"
#include "support/log_lines.h"
#include "support/scaled_time.h"
#include "support/scoped_environment.h"
#include "support/skip_unless_ci.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Kind = TranslationEngineError::Kind;

// The engine's own time limit, stretched as the tests' waits are: on a loaded machine the
// installed engine's first text (its dictionaries loading) takes many times as long as on a
// quiet one. The tests of the installed engine hand it in.
std::chrono::milliseconds scaledEngineLimit() {
    return test::scaled(ApertiumTranslationEngine::kTimeout_ms);
}

// A request is waited for until the engine's limit has passed and it has said so.
bool finishes(const QCoro::Task<QString>& task) {
    return test::spinUntil([&task] { return task.isReady(); },
                           scaledEngineLimit() + test::scaled(std::chrono::seconds(10)));
}

// Runs one request to its end on the event loop.
QString translate(ApertiumTranslationEngine& engine, const QString& text, const char* source,
                  const char* target) {
    QCoro::Task<QString> task =
        engine.translate(text, QString::fromLatin1(source), QString::fromLatin1(target));
    EXPECT_TRUE(finishes(task));
    return test::resultOf(task);
}

std::optional<Kind> failureOf(ApertiumTranslationEngine& engine, const QString& text) {
    try {
        translate(engine, text, "en", "es");
    } catch (const TranslationEngineError& error) {
        return error.kind();
    }
    return std::nullopt;
}

bool apertiumInstalled() {
    return ApertiumTranslationEngine(ApertiumTranslationEngine::systemInstallation())
               .status(QStringLiteral("en"), QStringLiteral("es")) ==
           TranslationPairStatus::installed;
}

// A stand-in for Apertium's programs, with both modes "installed": the formatters pass the text
// through, and each mode's chain is the given bash script, which reads the texts, each ended by
// a NUL, from its input.
class FakeApertium {
public:
    explicit FakeApertium(const QByteArray& chain) {
        write("apertium", "exit 0");
        write("apertium-destxt", "exec cat");
        write("apertium-retxt", "exec cat");
        write("apertium-wblank-mode", "cat <<'CHAIN'\n" + chain + "\nCHAIN");
        for (const char* mode : {"eng-spa.mode", "spa-eng.mode"}) {
            QFile file(dir_.filePath(QString::fromLatin1(mode)));
            file.open(QIODevice::WriteOnly);
        }
        installation_ = {dir_.filePath(QStringLiteral("apertium")), dir_.path()};
    }
    const ApertiumTranslationEngine::Installation& installation() const { return installation_; }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Puts a program of the given sh script in the fake's folder, in place of any there.
    void write(const char* name, const QByteArray& body) {
        QFile script(path(name));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QTemporaryDir dir_;
    ApertiumTranslationEngine::Installation installation_;
};

// Answers each text in capitals, for as long as texts come. Without a program of its own: a
// program of the chain that ends ends the chain.
const QByteArray kCapitalsChain =
    "while IFS= read -r -d '' text; do printf '%s\\0' \"${text^^}\"; done";

TEST(ApertiumTranslationEngineTest, TranslatesKnownSentencesBothWays) {
    if (!apertiumInstalled()) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    ApertiumTranslationEngine engine(ApertiumTranslationEngine::systemInstallation(),
                                     scaledEngineLimit());
    EXPECT_EQ(translate(engine, QStringLiteral("Hello world."), "en", "es"),
              QStringLiteral("Hola Mundo."));
    EXPECT_EQ(translate(engine, QStringLiteral("The house is big."), "en", "es"),
              QStringLiteral("La casa es grande."));
    EXPECT_EQ(translate(engine, QStringLiteral("La casa es grande."), "es", "en"),
              QStringLiteral("The house is big."));
}

// The engine passes words it does not know through unchanged, so a text in the other language
// of the pair came back as it went in, as if translated: it is refused when it reads better as
// the target language. Words neither language knows (names, products, jargon) pass through:
// refusing a text in a third language is the language recogniser's part.
TEST(ApertiumTranslationEngineTest, RefusesOnlyATextThatReadsAsTheTargetLanguage) {
    if (!apertiumInstalled()) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    ApertiumTranslationEngine engine(ApertiumTranslationEngine::systemInstallation(),
                                     scaledEngineLimit());
    struct Case {
        const char* name;
        QString text;
        const char* source;
        const char* target;
        // The translation, or none when refused.
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"Spanish taken for English", QStringLiteral("La casa es grande."), "en", "es",
         std::nullopt},
        {"the same the right way", QStringLiteral("La casa es grande."), "es", "en",
         QStringLiteral("The house is big.")},
        {"English taken for Spanish", QStringLiteral("Hello"), "es", "en", std::nullopt},
        {"a name among known words", QStringLiteral("Pemroy is great."), "en", "es",
         QStringLiteral("Pemroy Es sumo.")},
        {"no words at all", QStringLiteral("12345 + 678"), "en", "es",
         QStringLiteral("12345 + 678")},
        {"mostly jargon", QStringLiteral("nginx reverse proxy"), "en", "es",
         QStringLiteral("nginx Inverso proxy")},
        {"jargon read the wrong way", QStringLiteral("nginx reverse proxy"), "es", "en",
         std::nullopt},
        {"a word the analyser lacks", QStringLiteral("Kubernetes pods crashloop"), "en", "es",
         QStringLiteral("Kubernetes Vainas crashloop")},
        {"a ticket", QStringLiteral("Jira PROJ-123 blocked"), "en", "es",
         QStringLiteral("Jira PROJ-123 bloqueó")},
        {"names only", QStringLiteral("Ping Nguyen"), "en", "es", QStringLiteral("Ping Nguyen")},
        {"names only the other way", QStringLiteral("Ping Nguyen"), "es", "en",
         QStringLiteral("Ping Nguyen")},
        {"an abbreviation", QStringLiteral("ASAP"), "en", "es", QStringLiteral("ASAP")},
        {"short Spanish taken for English", QStringLiteral("Por favor."), "en", "es", std::nullopt},
        {"short Spanish", QStringLiteral("Por favor."), "es", "en", QStringLiteral("Please.")},
        {"a word of both, more Spanish", QStringLiteral("Vale."), "en", "es", std::nullopt},
        {"a word known only as a name in English", QStringLiteral("Salud."), "en", "es",
         std::nullopt},
        {"German passes through", QStringLiteral("Der Hund schläft im Garten."), "en", "es",
         QStringLiteral("Der Hund schläft im Garten.")},
        {"Japanese passes through", QStringLiteral("日本語の文章です。"), "en", "es",
         QStringLiteral("日本語の文章です。")},
    };
    for (const Case& c : cases) {
        QCoro::Task<QString> task =
            engine.translate(c.text, QString::fromLatin1(c.source), QString::fromLatin1(c.target));
        ASSERT_TRUE(finishes(task)) << c.name;
        try {
            const QString output = test::resultOf(task);
            EXPECT_EQ(std::optional(output), c.expected) << c.name;
        } catch (const TranslationEngineError& error) {
            EXPECT_FALSE(c.expected) << c.name << ": " << error.message().toStdString();
            EXPECT_EQ(error.kind(), Kind::notInSourceLanguage) << c.name;
        }
    }
}

// The programs run in a locale that exists, whatever the user's: under one that is not
// generated on the machine, one of them aborts and the others warn.
TEST(ApertiumTranslationEngineTest, TranslatesUnderALocaleThatIsNotInstalled) {
    if (!apertiumInstalled()) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    const QByteArray missing = "xx_YY.UTF-8";
    QProcess locales;
    locales.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    ASSERT_TRUE(locales.waitForFinished(test::scaled(10000)));
    ASSERT_FALSE(locales.readAllStandardOutput().contains("xx_YY")) << "the locale exists here";
    const test::ScopedEnvironment lang("LANG", missing);
    const test::ScopedEnvironment all("LC_ALL", missing);
    const test::ScopedEnvironment messages("LC_MESSAGES", missing);

    ApertiumTranslationEngine engine(ApertiumTranslationEngine::systemInstallation(),
                                     scaledEngineLimit());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(translate(engine, QStringLiteral("Good morning, my friend."), "en", "es"),
                  QStringLiteral("Buenos días, mi amigo."));
        EXPECT_EQ(translate(engine, QStringLiteral("La casa es grande."), "es", "en"),
                  QStringLiteral("The house is big."));
    }
}

TEST(ApertiumTranslationEngineTest, KeepsLayoutAndWhatIsNotWords) {
    if (!apertiumInstalled()) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    ApertiumTranslationEngine engine(ApertiumTranslationEngine::systemInstallation(),
                                     scaledEngineLimit());
    struct Case {
        const char* name;
        QString text;
        // Each must appear in the output unchanged.
        QStringList kept;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"newline", QStringLiteral("Line one.\nLine two."), {QStringLiteral(".\n")}, {}},
        {"blank line",
         QStringLiteral("First part.\n\nSecond part."),
         {QStringLiteral(".\n\n")},
         {}},
        {"tabs", QStringLiteral("cat\tdog\thouse"), {QStringLiteral("\t")}, {}},
        {"surrounding white space",
         QStringLiteral("  \tThe house.\n"),
         {},
         QStringLiteral("  \tLa casa.\n")},
        {"empty", QString(), {}, QString()},
        {"white space only", QStringLiteral(" \n "), {}, QStringLiteral(" \n ")},
        {"URL",
         QStringLiteral("Visit https://example.com/a?b=c now."),
         {QStringLiteral("https://example.com/a?b=c")},
         {}},
        {"e-mail address",
         QStringLiteral("Write to john.doe@example.org today."),
         {QStringLiteral("john.doe@example.org")},
         {}},
        {"emoji", QStringLiteral("I love 😀 pizza"), {QStringLiteral("😀")}, {}},
        {"CJK", QStringLiteral("The word 東京 is a city."), {QStringLiteral("東京")}, {}},
        {"the engine's own markup characters",
         QStringLiteral("a ^b$ [c] {d} e/f @g <h> \\i"),
         {QStringLiteral("^b$"), QStringLiteral("[c]"), QStringLiteral("{d}"),
          QStringLiteral("e/f"), QStringLiteral("@g"), QStringLiteral("<h>"),
          QStringLiteral("\\i")},
         {}},
    };
    for (const Case& c : cases) {
        const QString output = translate(engine, c.text, "en", "es");
        if (!c.expected.isNull()) {
            EXPECT_EQ(output, c.expected) << c.name;
        }
        for (const QString& kept : c.kept) {
            EXPECT_TRUE(output.contains(kept)) << c.name << ": " << output.toStdString();
        }
        EXPECT_FALSE(output.contains(QLatin1Char('*'))) << c.name << ": " << output.toStdString();
    }
    EXPECT_EQ(translate(engine, QStringLiteral("blorfgh is here"), "en", "es").count(u'*'), 0);
    EXPECT_EQ(failureOf(engine, QStringLiteral("a\u0000b")), Kind::failed);
}

TEST(ApertiumTranslationEngineTest, StatusIsAFileCheckPerDirection) {
    FakeApertium fake("exit 0");
    ApertiumTranslationEngine engine(fake.installation());
    EXPECT_EQ(engine.status("en", "es"), TranslationPairStatus::installed);
    EXPECT_EQ(engine.status("es", "en"), TranslationPairStatus::installed);
    EXPECT_EQ(engine.status("en", "ja"), TranslationPairStatus::unsupported);
    EXPECT_EQ(engine.status("zh-Hans", "en"), TranslationPairStatus::unsupported);
    EXPECT_EQ(engine.status("es-419", "en"), TranslationPairStatus::unsupported);
    EXPECT_EQ(engine.status("en", "en"), TranslationPairStatus::unsupported);
    QFile::remove(fake.path("spa-eng.mode"));
    EXPECT_EQ(engine.status("es", "en"), TranslationPairStatus::supported);
    EXPECT_EQ(engine.supportedLanguages(), (QStringList{"en", "es"}));

    ApertiumTranslationEngine missing(ApertiumTranslationEngine::Installation{});
    EXPECT_EQ(missing.status("en", "es"), TranslationPairStatus::supported);
    QCoro::Task<void> prepared = missing.prepare("en", "es");
    ASSERT_TRUE(test::spinUntilReady(prepared));
    try {
        test::resultOf(prepared);
        ADD_FAILURE() << "preparing without the package succeeded";
    } catch (const TranslationEngineError& error) {
        EXPECT_EQ(error.kind(), Kind::notInstalled);
        EXPECT_TRUE(error.message().contains(ApertiumTranslationEngine::kPackage));
    }
    EXPECT_EQ(failureOf(missing, QStringLiteral("Hello")), Kind::notInstalled);
}

TEST(ApertiumTranslationEngineTest, AFailingOrHangingEngineGivesNoOutput) {
    {
        FakeApertium fake("echo 'mode broken' >&2; exit 3");
        ApertiumTranslationEngine engine(fake.installation());
        EXPECT_EQ(failureOf(engine, QStringLiteral("Hello")), Kind::failed);
        EXPECT_FALSE(engine.isWarm(QStringLiteral("eng-spa")));
    }
    {
        FakeApertium fake("");
        ApertiumTranslationEngine engine(
            {fake.path("no-such-program"), fake.installation().modesDirectory});
        EXPECT_EQ(failureOf(engine, QStringLiteral("Hello")), Kind::failed);
    }
    {
        // A chain whose child outlives the shell: the whole group must end.
        FakeApertium fake("{ sleep 30 & wait; }");
        ApertiumTranslationEngine engine(fake.installation(), std::chrono::milliseconds(300));
        EXPECT_EQ(failureOf(engine, QStringLiteral("Hello")), Kind::failed);
        EXPECT_FALSE(engine.isWarm(QStringLiteral("eng-spa")));
    }
    {
        // A formatter that fails gives nothing either.
        FakeApertium fake(kCapitalsChain);
        QFile::remove(fake.path("apertium-retxt"));
        ApertiumTranslationEngine engine(fake.installation());
        EXPECT_EQ(failureOf(engine, QStringLiteral("Hello")), Kind::failed);
    }
    {
        // The chain is written out twice (for the check of the text's words in both
        // languages) and then cannot be: the translation's own chain does not start, and is
        // not taken for running.
        FakeApertium fake(kCapitalsChain);
        QFile twice(fake.path("apertium-wblank-mode"));
        ASSERT_TRUE(twice.open(QIODevice::Append));
        twice.write("if [ -e \"$0.ran\" ]; then rm -f -- \"$0\"; fi; touch \"$0.ran\"\n");
        twice.close();
        ApertiumTranslationEngine engine(fake.installation());
        EXPECT_EQ(failureOf(engine, QStringLiteral("Hello")), Kind::failed);
        EXPECT_FALSE(engine.isWarm(QStringLiteral("eng-spa")));
    }
}

// A failure says what the programs printed about it, and an empty answer to a text is no
// translation: it would replace the user's text with nothing.
TEST(ApertiumTranslationEngineTest, AFailureSaysWhatTheProgramsPrinted) {
    struct Case {
        const char* name;
        QByteArray chain;
        // Replaces the formatter that turns the chain's output back into text, when set.
        QByteArray unformatter;
        // What the error message must hold.
        QString said;
    };
    const Case cases[] = {
        {"a program of the chain aborts on the text",
         "cat | { IFS= read -r -d '' text; echo \"terminate called after throwing an instance of "
         "'std::runtime_error'\" >&2; echo '  what():  locale::facet::_S_create_c_locale name "
         "not valid' >&2; exit 134; }",
         {},
         QStringLiteral("what(): locale::facet::_S_create_c_locale name not valid")},
        {"the chain answers nothing",
         "while IFS= read -r -d '' text; do printf '\\0'; done",
         {},
         QStringLiteral("no translation")},
        {"the chain answers white space only",
         "while IFS= read -r -d '' text; do printf ' \\n\\0'; done",
         {},
         QStringLiteral("no translation")},
        {"the unformatter fails", kCapitalsChain, "echo 'retxt: malformed stream' >&2; exit 2",
         QStringLiteral("retxt: malformed stream")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApertium fake(c.chain);
        if (!c.unformatter.isEmpty()) {
            QFile unformatter(fake.path("apertium-retxt"));
            ASSERT_TRUE(unformatter.open(QIODevice::WriteOnly));
            unformatter.write("#!/bin/sh\n" + c.unformatter + "\n");
        }
        ApertiumTranslationEngine engine(fake.installation(), std::chrono::seconds(20));
        QCoro::Task<QString> task = engine.translate(QStringLiteral("Good morning, my friend."),
                                                     QStringLiteral("en"), QStringLiteral("es"));
        ASSERT_TRUE(test::spinUntilReady(task));
        try {
            const QString output = test::resultOf(task);
            ADD_FAILURE() << "taken for a translation: \"" << output.toStdString() << '"';
        } catch (const TranslationEngineError& error) {
            EXPECT_EQ(error.kind(), Kind::failed);
            EXPECT_TRUE(error.message().contains(c.said)) << error.message().toStdString();
        }
    }
}

// A chain whose last program ended (after answering a text, say) is not taken for running
// while the programs before it wait for input: the next text starts it again at once, rather
// than waiting out the time limit for an answer that cannot come.
TEST(ApertiumTranslationEngineTest, AChainWhoseLastProgramEndedStartsAgainAtOnce) {
    FakeApertium fake("cat | { IFS= read -r -d '' text; printf '%s\\0' \"${text^^}\"; }");
    ApertiumTranslationEngine engine(fake.installation(), std::chrono::seconds(20));
    EXPECT_EQ(translate(engine, QStringLiteral("first"), "en", "es"), QStringLiteral("FIRST"));
    EXPECT_TRUE(test::spinUntil([&engine] { return !engine.isWarm(QStringLiteral("eng-spa")); },
                                test::scaled(std::chrono::seconds(5))))
        << "the chain is taken for running with its last program gone";
    EXPECT_EQ(translate(engine, QStringLiteral("second"), "en", "es"), QStringLiteral("SECOND"));
}

// A chain that ended between texts is started again for the next one; only a chain that
// crashed or failed is logged as an error, and one the engine stopped itself, for want of texts,
// is none either.
TEST(ApertiumTranslationEngineTest, OnlyAChainThatFailedIsLoggedAsAnError) {
    struct Case {
        const char* name;
        QByteArray chain;
        // The status the log names, for an error; none when none is logged.
        const char* errorStatus;
    };
    // Each answers one text and then ends.
    const Case cases[] = {
        {"ends normally", "IFS= read -r -d '' text; printf '%s\\0' \"$text\"", nullptr},
        {"crashes", "IFS= read -r -d '' text; printf '%s\\0' \"$text\"; sh -c 'kill -SEGV $$'",
         "139"},
        {"fails", "cat | { IFS= read -r -d '' text; printf '%s\\0' \"$text\"; false; }", "1"},
    };
    const auto errors = [] { return test::loggedLineCount(QStringLiteral("[error]"), 50); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApertium fake(c.chain);
        ApertiumTranslationEngine engine(fake.installation(), std::chrono::seconds(20));
        const QString restarted =
            QStringLiteral("apertium eng-spa ended between texts; starting it again");
        const QString failed = QStringLiteral("apertium eng-spa ended between texts status=%1 ")
                                   .arg(QLatin1String(c.errorStatus ? c.errorStatus : ""));
        const int errorsBefore = errors();
        const int restartsBefore = test::loggedLineCount(restarted, 50);
        const int failuresBefore = test::loggedLineCount(failed, 50);
        EXPECT_EQ(translate(engine, QStringLiteral("first"), "en", "es"), QStringLiteral("first"));
        ASSERT_TRUE(test::spinUntil([&engine] { return !engine.isWarm(QStringLiteral("eng-spa")); },
                                    test::scaled(std::chrono::seconds(5))));
        EXPECT_EQ(translate(engine, QStringLiteral("second"), "en", "es"),
                  QStringLiteral("second"));
        const bool error = c.errorStatus != nullptr;
        EXPECT_EQ(errors(), errorsBefore + (error ? 1 : 0));
        EXPECT_EQ(test::loggedLineCount(restarted, 50), restartsBefore + (error ? 0 : 1));
        if (error) {
            EXPECT_EQ(test::loggedLineCount(failed, 50), failuresBefore + 1);
        }
    }
    {
        SCOPED_TRACE("stopped for want of texts");
        FakeApertium fake(kCapitalsChain);
        ApertiumTranslationEngine engine(fake.installation(), std::chrono::seconds(20),
                                         std::chrono::milliseconds(200));
        const int before = errors();
        EXPECT_EQ(translate(engine, QStringLiteral("first"), "en", "es"), QStringLiteral("FIRST"));
        ASSERT_TRUE(test::spinUntil([] {
            return test::loggedLineCount(QStringLiteral("apertium stopped: no text for 0.2 s"),
                                         20) == 1;
        }));
        EXPECT_FALSE(engine.isWarm(QStringLiteral("eng-spa")));
        EXPECT_EQ(translate(engine, QStringLiteral("second"), "en", "es"),
                  QStringLiteral("SECOND"));
        EXPECT_EQ(errors(), before);
    }
}

// The chain of a direction keeps running between texts and answers each in turn; a chain that
// ended meanwhile is started again, and preparing a direction starts its chain.
TEST(ApertiumTranslationEngineTest, ChainRunsOnBetweenTextsAndStartsAgainWhenItEnded) {
    {
        FakeApertium fake(kCapitalsChain);
        ApertiumTranslationEngine engine(fake.installation());
        EXPECT_EQ(translate(engine, QStringLiteral("  hello\n"), "en", "es"),
                  QStringLiteral("  HELLO\n"));
        EXPECT_TRUE(engine.isWarm(QStringLiteral("eng-spa")));
        EXPECT_FALSE(engine.isWarm(QStringLiteral("spa-eng")));
        EXPECT_EQ(translate(engine, QStringLiteral("two\nlines"), "en", "es"),
                  QStringLiteral("TWO\nLINES"));
        EXPECT_EQ(translate(engine, QStringLiteral("back"), "es", "en"), QStringLiteral("BACK"));
        EXPECT_TRUE(engine.isWarm(QStringLiteral("spa-eng")));
    }
    {
        // Answers one text, then ends.
        FakeApertium fake("IFS= read -r -d '' text; printf '%s\\0' \"$text\"");
        ApertiumTranslationEngine engine(fake.installation());
        EXPECT_EQ(translate(engine, QStringLiteral("first"), "en", "es"), QStringLiteral("first"));
        EXPECT_EQ(translate(engine, QStringLiteral("second"), "en", "es"),
                  QStringLiteral("second"));
    }
    {
        FakeApertium fake(kCapitalsChain);
        ApertiumTranslationEngine engine(fake.installation());
        QCoro::Task<void> prepared = engine.prepare(QStringLiteral("en"), QStringLiteral("es"));
        ASSERT_TRUE(test::spinUntilReady(prepared));
        test::resultOf(prepared);
        EXPECT_TRUE(engine.isWarm(QStringLiteral("eng-spa")));
    }
}

// Each text is also read by the other language's analyser, to refuse a text written in the
// target language. That analyser failing (a damaged dictionary, a crash on the text) says
// nothing about the text: it is taken as written in its source language and translated.
TEST(ApertiumTranslationEngineTest, TheOtherLanguagesAnalyserFailingStillTranslates) {
    struct Case {
        const char* name;
        // The Spanish analyser, as an sh script.
        QByteArray spanishAnalyser;
    };
    const Case cases[] = {
        {"it cannot start", "echo 'lt-proc: cannot open spa.automorf.bin' >&2; exit 1"},
        {"it aborts on the text", "head -c 1 >/dev/null; echo 'lt-proc: aborted' >&2; exit 134"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each mode's chain starts with its source language's analyser, found on the PATH.
        FakeApertium fake(kCapitalsChain);
        fake.write("apertium-wblank-mode",
                   "case \"$2\" in *spa-eng.mode) echo 'lt-proc spa | cat' ;;\n"
                   "*) cat <<'CHAIN'\nlt-proc eng | " +
                       kCapitalsChain + "\nCHAIN\n;; esac");
        fake.write("lt-proc", "case \"$1\" in eng) exec cat ;; esac\n" + c.spanishAnalyser);
        const test::ScopedEnvironment path(
            "PATH", QFile::encodeName(fake.installation().modesDirectory) + ':' + qgetenv("PATH"));
        ApertiumTranslationEngine engine(fake.installation(), std::chrono::seconds(20));
        QCoro::Task<QString> task = engine.translate(QStringLiteral("Good morning."),
                                                     QStringLiteral("en"), QStringLiteral("es"));
        ASSERT_TRUE(test::spinUntilReady(task));
        try {
            EXPECT_EQ(test::resultOf(task), QStringLiteral("GOOD MORNING."));
        } catch (const TranslationEngineError& error) {
            ADD_FAILURE() << "refused: " << error.message().toStdString();
        }
    }
}

// The engine gives what the apertium command gives for the same text.
TEST(ApertiumTranslationEngineTest, GivesWhatTheApertiumCommandGives) {
    if (!apertiumInstalled()) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    ApertiumTranslationEngine engine(ApertiumTranslationEngine::systemInstallation(),
                                     scaledEngineLimit());
    const QString texts[] = {
        QStringLiteral("The house is big.\n\nWe walk\tto school every day. I love 😀 pizza"),
        QStringLiteral("Hello world. The house is big."),
        QStringLiteral("Write to john.doe@example.org: a ^b$ [c] {d} e/f <h> \\i"),
    };
    for (const QString& text : texts) {
        QProcess command;
        command.start(ApertiumTranslationEngine::systemInstallation().program,
                      {QStringLiteral("-u"), QStringLiteral("eng-spa")});
        command.write(text.toUtf8());
        command.closeWriteChannel();
        ASSERT_TRUE(command.waitForFinished(test::scaled(60000)));
        const QString expected = QString::fromUtf8(command.readAllStandardOutput()).trimmed();
        // Twice: the second goes through the chain the first left running.
        EXPECT_EQ(translate(engine, text, "en", "es"), expected) << text.toStdString();
        EXPECT_EQ(translate(engine, text, "en", "es"), expected) << text.toStdString();
    }
}

} // namespace
} // namespace pemroy
