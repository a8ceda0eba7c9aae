// The vocabulary file through real files: export, import with its preview and confirmation,
// and every kind of file an import must refuse without touching the stored vocabulary.
#include "core/settings/vocabulary_settings_fixture.h"
#include "core/vocabulary/vocabulary_sync_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

using test::kEditor;

// Takes the vocabulary out to a file and back in, and checks the stored document, the message line
// and the confirmation along the way. import() puts in a picker that answers with a fixed path and
// runs the import to its end, which leaves a refusal, a "no changes" line or a document waiting
// for confirmation. A waiting document changes nothing stored until confirmVocabularyImport(). The
// helpers work on settings_, so open() has to come before import().
class VocabularySyncTest : public test::VocabularySettingsTest {
protected:
    // The counts expected in later tests start from this document: two global terms, one
    // application list with a single term, and two rules, one global and one for the editor.
    VocabularySyncTest() {
        VocabularyDocument document = makeDocument();
        document.globalVocabulary = {QStringLiteral("Kotlin"), QStringLiteral("Swift")};
        document.appVocabularies = {{kEditor, QStringLiteral("Editor"), {QStringLiteral("Qt")}}};
        document.approvedCorrectionRules = {
            makeRule(QStringLiteral("えーあい"), QStringLiteral("AI")),
            makeRule(QStringLiteral("cute"), QStringLiteral("Qt"), kEditor)};
        storeDocument(document);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    // Returns the path of the written file, so a call can stand directly where a case or an import
    // needs a file.
    QString write(const QString& name, const QByteArray& data) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }
    void chooseForImport(const std::optional<QString>& file) {
        // The current pickers are copied and only the import one is replaced, so an export picker
        // set earlier stays. std::nullopt plays the user closing the dialog.
        VocabularyPickers pickers = settings_->pickers();
        pickers.chooseImportFile = [file](const QString&) { return file; };
        settings_->setPickers(pickers);
    }
    void import(const std::optional<QString>& file) {
        chooseForImport(file);
        QCoro::Task<void> task = settings_->importVocabularyFromFile();
        // The file is read on another thread, so the event loop has to run until the task is
        // ready. A failed ASSERT leaves only this helper.
        ASSERT_TRUE(test::spinUntilReady(task));
        test::resultOf(task);
    }
};

TEST_F(VocabularySyncTest, AnExportedFileImportedAgainChangesNothing) {
    VocabularySettings& settings = open();
    QString askedName;
    VocabularyPickers pickers;
    // Plays the save dialog: it checks the title, notes the proposed name and answers with a path
    // in the test's folder.
    pickers.chooseExportFile = [&](const QString& title, const QString& proposed) {
        EXPECT_EQ(title, test::text(QStringLiteral("settings.vocabulary.sync.exportPanelTitle")));
        askedName = proposed;
        return std::optional<QString>(path(QStringLiteral("export.json")));
    };
    settings.setPickers(pickers);
    settings.exportVocabularyToFile();
    EXPECT_EQ(askedName, QStringLiteral("Pemroy-vocabulary.json"));
    EXPECT_EQ(settings.vocabularySyncMessage(),
              test::text(QStringLiteral("settings.vocabulary.sync.exported")));
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("export.json"))));

    import(path(QStringLiteral("export.json")));
    EXPECT_EQ(settings.vocabularySyncMessage(),
              test::text(QStringLiteral("settings.vocabulary.sync.noChanges")));
    EXPECT_FALSE(settings.vocabularySyncMessageIsError());
    EXPECT_FALSE(settings.showVocabularyImportConfirmation());
    // Without a difference there is nothing to confirm, so no document is kept waiting.
    EXPECT_FALSE(settings.pendingVocabularyDocument());

    // A cancelled dialog clears the line and says nothing.
    import(std::nullopt);
    EXPECT_FALSE(settings.vocabularySyncMessage());
}

// The line an action leaves says how that action went; once the user does something else in
// the tab, it no longer speaks for what is on screen and goes.
TEST_F(VocabularySyncTest, AnOutcomeLineLastsUntilTheNextOtherAction) {
    // Used in both roles below: as the action that leaves a line and as the later action that
    // clears another one.
    const auto exportFile = [this](VocabularySettings& settings) {
        VocabularyPickers pickers = settings.pickers();
        pickers.chooseExportFile = [this](const QString&, const QString&) {
            return std::optional<QString>(path(QStringLiteral("export.json")));
        };
        settings.setPickers(pickers);
        settings.exportVocabularyToFile();
    };
    // The settings keep separate messages for sync, scopes and learning. These readers tell each
    // case which of them to watch.
    const auto syncLine = [](const VocabularySettings& settings) {
        return settings.vocabularySyncMessage();
    };
    const auto scopeLine = [](const VocabularySettings& settings) {
        return settings.vocabularyScopeErrorMessage();
    };
    const auto learningLine = [](const VocabularySettings& settings) {
        return settings.correctionLearningMessage();
    };
    using Action = std::function<void(VocabularySettings&)>;
    using Line = std::function<std::optional<QString>(const VocabularySettings&)>;
    // leaveLine has to produce a message that `line` can read, and laterAction has to make that
    // same message go.
    struct Case {
        const char* name;
        Action leaveLine;
        Line line;
        Action laterAction;
    };
    const Case cases[] = {
        {"an export, then a typed term", exportFile, syncLine,
         [](VocabularySettings& settings) { settings.setTermAt(0, QStringLiteral("Kotlin 2")); }},
        {"an export, then another scope", exportFile, syncLine,
         [](VocabularySettings& settings) {
             settings.setSelectedVocabularyScope(VocabularyScope::app(kEditor));
         }},
        {"a refused file, then a new row",
         [this](VocabularySettings&) { import(write(QStringLiteral("bad.json"), "{")); }, syncLine,
         [](VocabularySettings& settings) { settings.addTermEntry(); }},
        {"a refused application, then an export",
         [this](VocabularySettings& settings) {
             // The file does not exist, so adding the application fails and leaves the scope's
             // error line.
             settings.addAppVocabularyScope(path(QStringLiteral("missing.desktop")));
         },
         scopeLine, exportFile},
        {"an adopted candidate, then a removed row",
         [this](VocabularySettings& settings) {
             // Three dictations are the number at which a correction is offered. They share one
             // time, and their identifiers c0 to c2 keep them apart.
             for (int i = 0; i < 3; ++i) {
                 label(QStringLiteral("c%1").arg(i), QStringLiteral("くらうどで"),
                       QStringLiteral("Claudeで"));
             }
             settings.refreshCorrectionCandidates();
             ASSERT_EQ(settings.correctionCandidates().size(), 1);
             settings.addCandidateToTermList(settings.correctionCandidates()[0]);
         },
         learningLine,
         [](VocabularySettings& settings) {
             // The adoption has just added a term, so there is a last row to remove.
             settings.removeTermEntry(settings.termEntries().last().id);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new settings object for each case, so no line from the previous one remains. The store
        // and the history belong to the fixture and carry over.
        VocabularySettings& settings = open();
        c.leaveLine(settings);
        // Without this check a line that never appeared would pass as one that was cleared.
        ASSERT_TRUE(c.line(settings).has_value());
        c.laterAction(settings);
        EXPECT_EQ(c.line(settings), std::nullopt);
    }
}

// The vocabulary names the user's projects and people: the exported file is the user's alone,
// also when it replaces a file that others could read.
TEST_F(VocabularySyncTest, AnExportedFileIsReadableByTheUserAlone) {
    VocabularySettings& settings = open();
    const QString fresh = path(QStringLiteral("fresh.json"));
    const QString replaced = write(QStringLiteral("replaced.json"), QByteArray("{}"));
    // The mode is set explicitly, so the file starts out readable by others whatever the umask of
    // the test run is.
    ASSERT_EQ(::chmod(QFile::encodeName(replaced).constData(), 0644), 0);
    // A new file and an existing one are both written, because a file that is overwritten in place
    // would keep its old mode.
    for (const QString& target : {fresh, replaced}) {
        VocabularyPickers pickers;
        pickers.chooseExportFile = [target](const QString&, const QString&) {
            return std::optional<QString>(target);
        };
        settings.setPickers(pickers);
        settings.exportVocabularyToFile();
        EXPECT_FALSE(settings.vocabularySyncMessageIsError()) << target.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
        // The mask drops the file type bits of st_mode and leaves the permissions, which must be
        // read and write for the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << target.toStdString();
    }
}

// A file the user picks is read whole only when it is a regular file of at most 8 MiB, and
// off the main thread: a pipe, a device or a huge file used to hang or exhaust the window.
TEST_F(VocabularySyncTest, FilesThatAreNoVocabularyAreRefusedWithTheStoredOneUntouched) {
    // The extra rule makes this document differ from the stored one. Without it the last import of
    // the test would find no changes and ask for no confirmation.
    VocabularyDocument valid = stored();
    valid.approvedCorrectionRules.append(
        makeRule(QStringLiteral("くらうど"), QStringLiteral("Claude")));
    QJsonObject json = QJsonDocument::fromJson(VocabularySyncCodec::encode(valid)).object();
    // Each faulty file is this valid one with a single fault put in, and the fault is taken back
    // before the next, so a refusal can only come from the fault its case names.
    json.insert(QStringLiteral("schemaVersion"), 2);
    const QByteArray otherSchema = QJsonDocument(json).toJson();
    json.insert(QStringLiteral("schemaVersion"), 1);
    QJsonArray rules = json.value(QStringLiteral("approvedCorrectionRules")).toArray();
    // Repeats the first rule whole, identifier included. removeLast() undoes it once the file's
    // bytes are made.
    rules.append(rules.at(0));
    json.insert(QStringLiteral("approvedCorrectionRules"), rules);
    const QByteArray duplicateIds = QJsonDocument(json).toJson();
    rules.removeLast();
    QJsonObject bell = rules.at(1).toObject();
    // \a is the bell character, and the "aude" after it is ordinary text. The rule is at index 1,
    // which the log counts from one and calls "correction rule 2".
    bell.insert(QStringLiteral("phrase"), QStringLiteral("cl\aaude"));
    // toObject() gave a copy, so the changed rule has to be put back into the array, and the array
    // into the document.
    rules.replace(1, bell);
    json.insert(QStringLiteral("approvedCorrectionRules"), rules);
    const QByteArray controlCharacter = QJsonDocument(json).toJson();
    const QString fifo = path(QStringLiteral("fifo.json"));
    // Opening a pipe for reading normally blocks until something opens it for writing. Nothing
    // does here, so an import that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile huge(path(QStringLiteral("huge.json")));
    // resize() sets the length without writing content: 104,857,600 bytes, far above the 8 MiB an
    // import accepts.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(100LL * 1024 * 1024));
    huge.close();
    const QString zeroLink = path(QStringLiteral("zero.json"));
    // Reading /dev/zero never comes to an end, so the import has to refuse it before it reads.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));

    // The log says why, in English as every log line, whatever the display language.
    struct Case {
        const char* name;
        QString file;
        QString logged;
    };
    const QString notVocabulary = QStringLiteral("not a vocabulary file");
    const QString notRegular = QStringLiteral("not a regular file");
    // The write() calls run while the table is built, so the files exist before the first import.
    const std::vector<Case> cases = {
        {"an empty file", write(QStringLiteral("empty.json"), QByteArray()), notVocabulary},
        {"not JSON", write(QStringLiteral("text.json"), "Kotlin, Swift\n"), notVocabulary},
        {"another schema", write(QStringLiteral("schema.json"), otherSchema),
         QStringLiteral("unsupported vocabulary file version 2")},
        {"duplicate rule identifiers", write(QStringLiteral("dup.json"), duplicateIds),
         QStringLiteral("invalid vocabulary: two correction rules have the same identifier")},
        {"a control character in a rule", write(QStringLiteral("bell.json"), controlCharacter),
         QStringLiteral("invalid vocabulary: correction rule 2: its phrase contains a control or "
                        "invisible formatting character")},
        {"a pipe", fifo, notRegular},
        {"a 100 MB file", huge.fileName(), QStringLiteral("file too large")},
        {"a link to /dev/zero", zeroLink, notRegular},
        {"a folder", dir_.path(), notRegular},
        {"a missing file", path(QStringLiteral("missing.json")),
         QStringLiteral("cannot open the file")},
    };
    VocabularySettings& settings = open();
    // The state each refused import is compared with, byte for byte.
    const QByteArray before = settingsFile();
    for (const Case& c : cases) {
        import(c.file);
        // The user sees the same line for every kind of refusal; the particular reason goes to the
        // log alone.
        EXPECT_EQ(settings.vocabularySyncMessage(),
                  test::text(QStringLiteral("settings.vocabulary.sync.invalid")))
            << c.name;
        EXPECT_TRUE(settings.vocabularySyncMessageIsError()) << c.name;
        EXPECT_FALSE(settings.showVocabularyImportConfirmation()) << c.name;
        EXPECT_EQ(settingsFile(), before) << c.name;
        // Only the newest line is read, so the refusal has to be the last thing the import logs.
        const QStringList lines = platform_->logStore->recentLines(1);
        ASSERT_FALSE(lines.isEmpty()) << c.name;
        EXPECT_TRUE(
            lines.constLast().contains(QStringLiteral("Vocabulary file refused: ") + c.logged))
            << c.name << ": " << lines.constLast().toStdString();
    }
    // The same file without the fault is taken.
    import(write(QStringLiteral("valid.json"), VocabularySyncCodec::encode(valid)));
    EXPECT_TRUE(settings.showVocabularyImportConfirmation());
}

TEST_F(VocabularySyncTest, AnImportReplacesTheVocabularyOnlyWhenConfirmed) {
    // "Go" comes twice on purpose: the preview counts three new terms and not four, and the stored
    // list has it once.
    VocabularyDocument incoming = stored();
    incoming.globalVocabulary.append({QStringLiteral("Go"), QStringLiteral("Rust"),
                                      QStringLiteral("Zig"), QStringLiteral("Go")});
    incoming.appVocabularies.clear();
    incoming.approvedCorrectionRules.clear();
    // The revision in the file is not taken over: after the import the stored one is its own
    // previous value plus one, not a number based on 0.
    incoming.revision = 0;
    const QString file =
        write(QStringLiteral("incoming.json"), VocabularySyncCodec::encode(incoming));
    VocabularySettings& settings = open();
    // Selects the scope that the incoming file removes, to see where the selection goes after the
    // import.
    settings.setSelectedVocabularyScope(VocabularyScope::app(kEditor));
    const QByteArray before = settingsFile();

    import(file);
    ASSERT_TRUE(settings.showVocabularyImportConfirmation());
    // Measured against the starting document: three shared terms added and none removed, the
    // editor's list removed, and both rules removed.
    EXPECT_EQ(settings.vocabularyImportSummary(),
              QStringLiteral("共通用語の追加 3、削除 0。アプリ別リストの追加 0、削除 1、変更 0。"
                             "訂正規則の追加 0、削除 2、変更 0。"));
    // Cancelling drops the waiting document and its summary and leaves the file on disk as it was.
    settings.cancelVocabularyImport();
    EXPECT_FALSE(settings.pendingVocabularyDocument());
    EXPECT_FALSE(settings.vocabularyImportSummary());
    EXPECT_EQ(settingsFile(), before);

    import(file);
    // Read while the second import is waiting, so the comparison below covers the confirmation
    // alone: one import raises the revision by exactly one, however much it changes.
    const qint64 revision = stored().revision;
    settings.confirmVocabularyImport();
    EXPECT_EQ(settings.vocabularySyncMessage(),
              test::text(QStringLiteral("settings.vocabulary.sync.imported")));
    EXPECT_FALSE(settings.showVocabularyImportConfirmation());
    const VocabularyDocument after = stored();
    EXPECT_EQ(after.revision, revision + 1);
    // The order is that of the file: the two terms it kept, then the new ones, without the second
    // "Go".
    EXPECT_EQ(after.globalVocabulary, QStringList({"Kotlin", "Swift", "Go", "Rust", "Zig"}));
    EXPECT_TRUE(after.appVocabularies.isEmpty());
    // The selected application is gone: the global list shows.
    EXPECT_TRUE(settings.selectedVocabularyScope().isGlobal());
    EXPECT_TRUE(settings.appVocabularyScopes().isEmpty());
    EXPECT_EQ(settings.termEntries().size(), 5);
}

// A file may hold more than the vocabulary keeps: its lists are cut to their limit and terms
// too long for a list are dropped, as everywhere, and the user is told how many terms went and
// why, in the confirmation and in the line the import leaves. A file whose kept terms change
// nothing still says what it did not take. Repeats are not counted: nothing of them is lost.
TEST_F(VocabularySyncTest, AnImportSaysHowManyTermsItLeftOutAndWhy) {
    // Kept as the common starting point: each case builds its file from it and is measured against
    // it.
    const VocabularyDocument initial = stored();
    const auto fileWith = [this, &initial](const QString& name, const QStringList& global,
                                           const QStringList& editorTerms) {
        // The lists are put into the encoded JSON itself, so repeats and terms beyond the limits
        // reach the file exactly as given.
        QJsonObject json = QJsonDocument::fromJson(VocabularySyncCodec::encode(initial)).object();
        json.insert(QStringLiteral("globalVocabulary"), QJsonArray::fromStringList(global));
        QJsonArray lists = json.value(QStringLiteral("appVocabularies")).toArray();
        QJsonObject editor = lists.at(0).toObject();
        editor.insert(QStringLiteral("terms"), QJsonArray::fromStringList(editorTerms));
        // toObject() returned a copy, so the edited list goes back into the array, and the array
        // into the document.
        lists.replace(0, editor);
        json.insert(QStringLiteral("appVocabularies"), lists);
        return write(name, QJsonDocument(json).toJson());
    };
    const auto numbered = [](const QString& prefix, int count) {
        // Counting starts at 1, so ("app", 150) gives app1 to app150.
        QStringList terms;
        for (int i = 1; i <= count; ++i) {
            terms.append(prefix + QString::number(i));
        }
        return terms;
    };
    // 51 characters, just past the limit of 50. The second case lists it twice beside the
    // 60-character one and still expects 2 left out, since a repeat is not counted.
    const QString longTerm(51, QLatin1Char('x'));
    const QString longerTerm(60, QLatin1Char('y'));
    // Both sentences begin after their number, which each case puts in front.
    const QString overLimit = QStringLiteral(
        "個の用語は読み込んでいません。1つのリストに登録できる用語は100個までです。");
    const QString tooLong = QStringLiteral("個の用語は読み込んでいません。用語は50文字までです。");
    const QString imported =
        QStringLiteral("語彙設定を読み込みました。履歴と音声は変更していません。");

    struct Case {
        const char* name;
        QString file;
        // The confirmation's text; none when the file changes nothing.
        std::optional<QString> summary;
        // What the sync line says at the end: after the confirmation when there is a summary,
        // straight after the import when there is none.
        QString line;
        qsizetype storedGlobalTerms;
    };
    // First case: of 9,999 different terms the list keeps 100, so 9,899 are left out and the 9,999
    // repeats are not counted; Kotlin and Swift are not among the kept ones, hence two removals.
    // Second: 150 terms for the editor leave out 50 and change one list, while the shared terms
    // stay as they were. Third: without the overlong term the file equals the stored vocabulary,
    // so there is no confirmation, but the line still reports the one term.
    const std::vector<Case> cases = {
        {"9,999 shared terms, and each of them twice",
         fileWith(QStringLiteral("many.json"),
                  numbered(QStringLiteral("term"), 9999) + numbered(QStringLiteral("term"), 9999),
                  {QStringLiteral("Qt")}),
         QStringLiteral("共通用語の追加 100、削除 2。アプリ別リストの追加 0、削除 0、変更 0。"
                        "訂正規則の追加 0、削除 0、変更 0。\n9899") +
             overLimit,
         imported + QStringLiteral("\n9899") + overLimit, 100},
        {"an application's 150 terms and two terms too long",
         fileWith(
             QStringLiteral("long.json"),
             {QStringLiteral("Kotlin"), longTerm, QStringLiteral("Swift"), longerTerm, longTerm},
             numbered(QStringLiteral("app"), 150)),
         QStringLiteral("共通用語の追加 0、削除 0。アプリ別リストの追加 0、削除 0、変更 1。"
                        "訂正規則の追加 0、削除 0、変更 0。\n50") +
             overLimit + QStringLiteral("\n2") + tooLong,
         imported + QStringLiteral("\n50") + overLimit + QStringLiteral("\n2") + tooLong, 2},
        {"nothing new, and a term too long",
         fileWith(QStringLiteral("same.json"),
                  {QStringLiteral("Kotlin"), QStringLiteral("Swift"), longTerm},
                  {QStringLiteral("Qt")}),
         std::nullopt, QStringLiteral("読み込む変更はありません。\n1") + tooLong, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have replaced the vocabulary, so the starting document goes back in
        // before the settings are opened on it.
        storeDocument(initial);
        VocabularySettings& settings = open();
        import(c.file);
        EXPECT_EQ(settings.showVocabularyImportConfirmation(), c.summary.has_value());
        EXPECT_EQ(settings.vocabularyImportSummary(), c.summary);
        // Only a case with a summary has a document waiting, so only there is something to
        // confirm.
        if (c.summary) {
            settings.confirmVocabularyImport();
        }
        EXPECT_EQ(settings.vocabularySyncMessage(), c.line);
        // Leaving terms out is reported as information: the import itself succeeded.
        EXPECT_FALSE(settings.vocabularySyncMessageIsError());
        EXPECT_EQ(stored().globalVocabulary.size(), c.storedGlobalTerms);
        // The limit holds for each application's list as well, which matters for the 150 terms of
        // the second case.
        for (const AppVocabularyList& list : stored().appVocabularies) {
            EXPECT_LE(list.terms.size(), 100);
        }
    }
}

} // namespace
} // namespace pemroy
