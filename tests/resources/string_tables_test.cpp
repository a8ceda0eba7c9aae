#include "platform/support/resource_bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

const QStringList kLanguages = {QStringLiteral("ja"),      QStringLiteral("en"),
                                QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                                QStringLiteral("ko"),      QStringLiteral("es")};

// The keys of each language's string table, as the program ships them.
QHash<QString, QSet<QString>> shippedKeysByLanguage() {
    const ResourceBundle resources(ResourceBundle::compiledRootPath());
    QHash<QString, QSet<QString>> keysByLanguage;
    for (const QString& language : kLanguages) {
        const std::optional<QString> path =
            resources.pathForResource(language, QStringLiteral("lproj"));
        const QStringList keys = path ? resources.open(*path).keys() : QStringList();
        keysByLanguage.insert(language, QSet<QString>(keys.begin(), keys.end()));
    }
    return keysByLanguage;
}

struct StringLiteral {
    QString text;
    // Where its opening quote stands in the source.
    qsizetype start = 0;
};

// The end of a raw string literal whose R stands at `at`, past its closing quote.
qsizetype rawLiteralEnd(const QString& source, qsizetype at) {
    const qsizetype open = source.indexOf(QLatin1Char('('), at);
    if (open < 0) {
        return source.size();
    }
    const QString close = QLatin1Char(')') + source.mid(at + 2, open - at - 2) + QLatin1Char('"');
    const qsizetype end = source.indexOf(close, open);
    return end < 0 ? source.size() : end + close.size();
}

// The end of a quoted literal (string or character) opening at `at`, past its closing quote.
qsizetype quotedLiteralEnd(const QString& source, qsizetype at) {
    const QChar quote = source.at(at);
    qsizetype i = at + 1;
    while (i < source.size() && source.at(i) != quote && source.at(i) != QLatin1Char('\n')) {
        i += source.at(i) == QLatin1Char('\\') ? 2 : 1;
    }
    return std::min(i + 1, source.size());
}

// The ordinary string literals of a C++ source, outside comments, character literals and raw
// strings, in order.
QList<StringLiteral> stringLiterals(const QString& source) {
    QList<StringLiteral> literals;
    qsizetype i = 0;
    while (i < source.size()) {
        const QStringView rest = QStringView(source).sliced(i);
        const QChar previous = i > 0 ? source.at(i - 1) : QChar();
        if (rest.startsWith(u"//")) {
            const qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? source.size() : end;
        } else if (rest.startsWith(u"/*")) {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? source.size() : end + 2;
        } else if (rest.startsWith(u"R\"") && !previous.isLetterOrNumber()) {
            i = rawLiteralEnd(source, i);
        } else if (rest.front() == QLatin1Char('\'') && !previous.isDigit()) {
            i = quotedLiteralEnd(source, i);
        } else if (rest.front() == QLatin1Char('"')) {
            const qsizetype end = quotedLiteralEnd(source, i);
            literals.append({source.mid(i + 1, end - i - 2), i});
            i = end;
        } else {
            ++i;
        }
    }
    return literals;
}

// Whether the literal at `start` is the first argument of a text() or format() call, the two
// lookups of the localizer.
bool isLookupArgument(const QString& source, qsizetype start) {
    static const QRegularExpression call(
        QStringLiteral(R"((?:\.|->)\s*(?:text|format)\(\s*)"
                       R"((?:QStringLiteral\(|QString::fromUtf8\(|QLatin1String\(|u8?)?$)"));
    const qsizetype from = std::max<qsizetype>(0, start - 80);
    return call.match(QStringView(source).sliced(from, start - from)).hasMatch();
}

// Every text key the program's sources name, with one file that names it: a literal shaped like
// a dotted key whose first segment is the namespace of some table key, or the first argument of
// a lookup.
QMap<QString, QString> keysNamedInSources(const QString& sourceFolder,
                                          const QSet<QString>& namespaces) {
    static const QRegularExpression keyShape(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_]*(?:\.[A-Za-z0-9_]+)+$)"));
    QMap<QString, QString> keys;
    QDirIterator files(sourceFolder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString source = QString::fromUtf8(file.readAll());
        const QString name = QDir(sourceFolder).relativeFilePath(path);
        for (const StringLiteral& literal : stringLiterals(source)) {
            const bool named = keyShape.match(literal.text).hasMatch() &&
                               namespaces.contains(literal.text.section(QLatin1Char('.'), 0, 0));
            if (named || isLookupArgument(source, literal.start)) {
                keys.insert(literal.text, name);
            }
        }
    }
    return keys;
}

// Every key shipped in one language is shipped in all six, so no text silently falls back to
// Japanese in one interface language only.
TEST(StringTablesTest, EveryLanguageHasEveryKey) {
    const ResourceBundle resources(ResourceBundle::compiledRootPath());
    const QStringList languages = {QStringLiteral("ja"),      QStringLiteral("en"),
                                   QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                                   QStringLiteral("ko"),      QStringLiteral("es")};
    QSet<QString> allKeys;
    QHash<QString, QSet<QString>> keysByLanguage;
    for (const QString& language : languages) {
        const std::optional<QString> path =
            resources.pathForResource(language, QStringLiteral("lproj"));
        ASSERT_TRUE(path.has_value()) << language.toStdString();
        const QStringList keys = resources.open(*path).keys();
        keysByLanguage.insert(language, QSet<QString>(keys.begin(), keys.end()));
        allKeys.unite(keysByLanguage.value(language));
    }
    EXPECT_FALSE(allKeys.isEmpty());
    for (const QString& language : languages) {
        for (const QString& key : allKeys) {
            EXPECT_TRUE(keysByLanguage.value(language).contains(key))
                << language.toStdString() << " lacks " << key.toStdString();
        }
    }
}

// The code carries no copy of any text: a key it looks up that no table has would show the key
// itself to the user.
TEST(StringTablesTest, EveryKeyTheCodeNamesIsInEveryLanguage) {
    const QHash<QString, QSet<QString>> keysByLanguage = shippedKeysByLanguage();
    QSet<QString> namespaces;
    for (const QSet<QString>& keys : keysByLanguage) {
        for (const QString& key : keys) {
            if (key.contains(QLatin1Char('.'))) {
                namespaces.insert(key.section(QLatin1Char('.'), 0, 0));
            }
        }
    }
    const QString sourceFolder = QStringLiteral(PEMROY_SOURCE_DIR);
    ASSERT_TRUE(QDir(sourceFolder).exists()) << sourceFolder.toStdString();
    const QMap<QString, QString> named = keysNamedInSources(sourceFolder, namespaces);
    EXPECT_FALSE(named.isEmpty());
    for (auto key = named.cbegin(); key != named.cend(); ++key) {
        for (const QString& language : kLanguages) {
            EXPECT_TRUE(keysByLanguage.value(language).contains(key.key()))
                << language.toStdString() << " lacks " << key.key().toStdString() << ", named in "
                << key.value().toStdString();
        }
    }
}

TEST(StringTablesTest, SourceScanSeesOnlyCodeLiterals) {
    struct Case {
        const char* name;
        QString source;
        QStringList literals;
    };
    const Case cases[] = {
        {"plain and prefixed", QStringLiteral(R"(f("a.b"); g(u"c.d"_s);)"), {"a.b", "c.d"}},
        {"escaped quote", QStringLiteral(R"(f("say \"x\"", "y");)"), {R"(say \"x\")", "y"}},
        {"comments",
         QStringLiteral("// \"no.key\"\n/* \"nor.this\" */ f(\"yes.key\");"),
         {"yes.key"}},
        {"character literals", QStringLiteral(R"(c = '"'; d = '\''; f("k.x");)"), {"k.x"}},
        {"digit separators", QStringLiteral(R"(n = 1'000'000; f("k.y");)"), {"k.y"}},
        {"raw strings", QStringLiteral("f(R\"p(\"in.raw\")p\", \"after.raw\");"), {"after.raw"}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const StringLiteral& literal : stringLiterals(c.source)) {
            found.append(literal.text);
        }
        EXPECT_EQ(found, c.literals) << c.name;
    }
    const QString source = QStringLiteral(R"(a.text(QStringLiteral("x")); b->format("y", {});)"
                                          R"( c.other("z"); text("w");)");
    QStringList lookups;
    for (const StringLiteral& literal : stringLiterals(source)) {
        if (isLookupArgument(source, literal.start)) {
            lookups.append(literal.text);
        }
    }
    EXPECT_EQ(lookups, (QStringList{"x", "y"}));
}

} // namespace
} // namespace pemroy
