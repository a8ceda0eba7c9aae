#include "platform/linux/decoder_dictionary.h"

#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/linux/vocabulary_decoder_terms.h"
#include "platform/support/platform_error.h"
#include "support/event_loop_spin.h"
#include "support/scoped_environment.h"
#include "support/skip_unless_ci.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

TEST(DecoderDictionaryTest, WordOfALine) {
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        {"read R IY D\n", "read"},
        {"read(2) R EH D\n", "read"},
        {"read(12)\tR EH D", "read"},
        // Brackets that number nothing belong to the word.
        {"f(x) EH F\n", "f(x)"},
        {"(2) T UW\n", "(2)"},
        {"a.m. EY EH M\r\n", "a.m."},
        {"\n", ""},
    };
    for (const auto& [line, word] : cases) {
        EXPECT_EQ(DecoderDictionary::wordOfLine(line), word) << line.toStdString();
    }
}

// Every pronunciation of a kept word stays, in the dictionary's order, and the last line gets
// the line break it lacked.
TEST(DecoderDictionaryTest, KeepsTheLinesOfTheWordsGiven) {
    const QByteArray dictionary = "docker D AA K ER\n"
                                  "read R IY D\n"
                                  "read(2) R EH D\n"
                                  "reader R IY D ER\n"
                                  "the DH AH\n"
                                  "the(2) DH IY";
    EXPECT_EQ(DecoderDictionary::linesOfWords(dictionary, {"read", "the", "absent"}),
              QByteArray("read R IY D\nread(2) R EH D\nthe DH AH\nthe(2) DH IY\n"));
    EXPECT_EQ(DecoderDictionary::linesOfWords(dictionary, {}), QByteArray());
    EXPECT_EQ(DecoderDictionary::linesOfWords(QByteArray(), {"read"}), QByteArray());
}

// The installed model's dictionary cut to its language model: the model's words stay with all
// their pronunciations, a word the model cannot score goes, and the file is the user's alone.
TEST(DecoderDictionaryTest, CutsTheInstalledDictionaryToItsLanguageModel) {
    const auto pool =
        PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory());
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    const QDir model(PocketSphinxSpeechEngine::defaultModelDirectory());
    std::unique_ptr<DecoderDictionary> cut = DecoderDictionary::make(
        pool->dictionaryPath(), model.filePath(QStringLiteral("en-us.lm.bin")));

    QFile file(cut->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nthe DH AH\nthe(2) DH IY\n"));
    EXPECT_TRUE(text.contains("\nread R EH D\n"));
    EXPECT_TRUE(text.contains("\nread(2) R IY D\n"));
    EXPECT_FALSE(text.contains("\ndocker "));
    QFile whole(pool->dictionaryPath());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_LT(text.size(), whole.size() * 7 / 10);
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    EXPECT_THROW(DecoderDictionary::make(pool->dictionaryPath(),
                                         model.filePath(QStringLiteral("absent.lm.bin"))),
                 PlatformError);
    EXPECT_THROW(DecoderDictionary::make(model.filePath(QStringLiteral("absent.dict")),
                                         model.filePath(QStringLiteral("en-us.lm.bin"))),
                 PlatformError);

    const QString path = cut->path();
    cut.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Without its language model the pool's decoders would load the model's whole dictionary; once
// the model is complete (installed while the program runs) they load the cut one.
TEST(DecoderDictionaryTest, ThePoolCutsTheDictionaryOnceItCan) {
    const QDir installed(PocketSphinxSpeechEngine::defaultModelDirectory());
    if (!PocketSphinxDecoderPool::make(installed.path())->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    const QTemporaryDir model;
    ASSERT_TRUE(QFile::link(installed.filePath(QStringLiteral("cmudict-en-us.dict")),
                            model.filePath(QStringLiteral("cmudict-en-us.dict"))));
    const auto pool = PocketSphinxDecoderPool::make(model.path());

    EXPECT_EQ(pool->decoderDictionaryPath(), pool->dictionaryPath());

    ASSERT_TRUE(QFile::link(installed.filePath(QStringLiteral("en-us.lm.bin")),
                            model.filePath(QStringLiteral("en-us.lm.bin"))));
    const QString cut = pool->decoderDictionaryPath();
    EXPECT_NE(cut, pool->dictionaryPath());
    EXPECT_EQ(pool->decoderDictionaryPath(), cut);
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The recogniser keeps nothing in the temporary folder, where a cleaner of old files (or a user
// emptying it) would take the dictionary from under every later load and the vocabulary, and
// whose absence (TMPDIR naming no folder) would put the files in the working folder: decoders
// loaded after the folder was emptied or while it is missing load, and hear the vocabulary.
TEST(DecoderDictionaryTest, NothingInTheTemporaryFolderIsNeeded) {
    if (!PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory())
             ->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    struct Case {
        const char* name;
        bool folderExists;
    };
    for (const Case& c : {Case{"emptied by a cleaner", true}, Case{"missing", false}}) {
        const QTemporaryDir scratch;
        const QString temporary = scratch.filePath(QStringLiteral("tmp"));
        const QString working = scratch.filePath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkpath(working));
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(temporary));
        }
        const test::ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temporary));
        const QString previousWorking = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(working));

        const auto pool =
            PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory());
        const QStringList terms = {QStringLiteral("weather report")};
        pool->setVocabulary(terms);
        ASSERT_TRUE(test::spinUntil([&] { return pool->vocabulary()->terms() == terms; }))
            << c.name;
        pool->lease()->decoder();
        QDir(temporary).removeRecursively();
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(temporary));
        }
        // The first two are the dictation's, loaded already; the third loads now.
        std::vector<std::shared_ptr<PocketSphinxDecoderPool::Lease>> leases;
        for (int i = 0; i < 3; ++i) {
            leases.push_back(pool->lease());
        }
        for (const auto& lease : leases) {
            try {
                EXPECT_TRUE(pool->vocabulary()->isAppliedTo(&lease->decoder())) << c.name;
            } catch (const PlatformError& error) {
                ADD_FAILURE() << c.name << ": " << error.what();
            }
        }
        EXPECT_EQ(entriesOf(temporary), QStringList()) << c.name;
        EXPECT_EQ(entriesOf(working), QStringList()) << c.name;
        QDir::setCurrent(previousWorking);
    }
}

} // namespace
} // namespace pemroy
