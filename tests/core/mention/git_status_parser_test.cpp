/*
 * Feeds GitStatusParser byte strings in the NUL-separated form that git prints and compares the
 * files, the paths and the counts of skipped names. No git is run, so cut-off entries and broken
 * encodings can be written out exactly. Both entry points are covered: parse() for status output,
 * where an entry starts with two status letters, and parseFileList() for bare paths.
 */
#include "core/mention/git_status_parser.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Takes the letters in git's order, index before working tree, so ' ' and 'M' mean a file modified
// only in the working tree.
ChangedFile change(const QString& path, char index, char worktree) {
    return ChangedFile{path, QLatin1Char(index), QLatin1Char(worktree)};
}

// A rename or copy takes two pieces, the new path and then its source. "R  new.txt", "old.txt", "
// M other.txt" are three pieces but give two files, as the source is consumed with the rename. A
// malformed piece is dropped alone, and reading resumes after its NUL.
TEST(GitStatusParserTest, StatusListings) {
    struct Case {
        const char* name;
        QByteArray output;
        QList<ChangedFile> expected;
    };
    const std::vector<Case> cases{
        {"empty", "", {}},
        {"untracked with spaces",
         QByteArray("?? my file.txt\0", 15),
         {change(QStringLiteral("my file.txt"), '?', '?')}},
        {"index rename, then a modified file",
         QByteArray("R  new.txt\0old.txt\0 M other.txt\0", 32),
         {change(QStringLiteral("new.txt"), 'R', ' '),
          change(QStringLiteral("other.txt"), ' ', 'M')}},
        {"copy",
         QByteArray("C  copy.txt\0orig.txt\0A  added.txt\0", 34),
         {change(QStringLiteral("copy.txt"), 'C', ' '),
          change(QStringLiteral("added.txt"), 'A', ' ')}},
        {"worktree rename skips its source too",
         QByteArray(" R new.txt\0old.txt\0 M other.txt\0", 32),
         {change(QStringLiteral("new.txt"), ' ', 'R'),
          change(QStringLiteral("other.txt"), ' ', 'M')}},
        {"ignored",
         QByteArray("!! build.log\0 M a.c\0", 20),
         {change(QStringLiteral("a.c"), ' ', 'M')}},
        {"four bytes, one-character path",
         QByteArray("?? a\0", 5),
         {change(QStringLiteral("a"), '?', '?')}},
        {"three bytes skipped alone",
         QByteArray("?? \0 M b\0", 9),
         {change(QStringLiteral("b"), ' ', 'M')}},
        {"third byte not a space",
         QByteArray("??xa\0 M b\0", 10),
         {change(QStringLiteral("b"), ' ', 'M')}},
        {"rename at the end without source",
         QByteArray("R  new.txt\0", 11),
         {change(QStringLiteral("new.txt"), 'R', ' ')}},
        {"name starting with a combining mark",
         QByteArray("?? \xcc\x81"
                    "accent.txt\0",
                    16),
         {change(QStringLiteral("\u0301accent.txt"), '?', '?')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GitStatusParser::parse(c.output).files, c.expected);
    }
}

TEST(GitStatusParserTest, HostileAndUndecodableNamesAreLeftOutAndCounted) {
    const QByteArray status(
        "?? good.txt\0?? bad\xe9.txt\0?? esc\x1b[2J.txt\0?? nl\nx\0?? c1\xc2\x9b.txt\0 M "
        "last.txt\0",
        71);
    const GitStatusParser::StatusListing listing = GitStatusParser::parse(status);
    EXPECT_EQ(listing.files, (QList<ChangedFile>{change(QStringLiteral("good.txt"), '?', '?'),
                                                 change(QStringLiteral("last.txt"), ' ', 'M')}));
    EXPECT_EQ(listing.skipped.invalidEncoding, 1);
    // The three are the escape character, the newline and the bytes C2 9B. The last pair is valid
    // UTF-8 for the control character U+009B, so it counts here and not as an encoding error.
    EXPECT_EQ(listing.skipped.controlCharacters, 3);

    // Characters that show one name as another, or break its line, are left out alike; marks
    // that only join or shape letters are not.
    struct Case {
        const char* name;
        QString path;
        bool kept;
    };
    // The joiner has to pass because emoji sequences are built with it, and Hebrew letters because
    // they run right to left without any control character.
    const std::vector<Case> cases{
        {"right-to-left override", QStringLiteral("\u202Egnp.exe"), false},
        {"left-to-right embedding", QStringLiteral("a\u202Ab.txt"), false},
        {"pop directional formatting", QStringLiteral("a\u202Cb.txt"), false},
        {"right-to-left isolate", QStringLiteral("a\u2067b\u2069.txt"), false},
        {"first strong isolate", QStringLiteral("\u2068a.txt"), false},
        {"left-to-right mark", QStringLiteral("a\u200E.txt"), false},
        {"right-to-left mark", QStringLiteral("\u200Fa.txt"), false},
        {"Arabic letter mark", QStringLiteral("\u061Ca.txt"), false},
        {"line separator", QStringLiteral("a\u2028b.txt"), false},
        {"paragraph separator", QStringLiteral("a\u2029b.txt"), false},
        {"zero-width joiner", QStringLiteral("\U0001F469\u200D\U0001F4BB.txt"), true},
        {"Hebrew name", QStringLiteral("\u05E9\u05DC\u05D5\u05DD.txt"), true},
        {"non-breaking space", QStringLiteral("a\u00A0b.txt"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.path.toUtf8();
        // The second entry shows that leaving out a name does not disturb what follows: one file
        // remains when the name is dropped, two when it is kept.
        const GitStatusParser::StatusListing status =
            GitStatusParser::parse("?? " + bytes + '\0' + " M last.txt" + '\0');
        // The same bytes go through the file list too, since a name refused by one parser and kept
        // by the other would make the two listings disagree.
        const GitStatusParser::FileListing files = GitStatusParser::parseFileList(bytes + '\0');
        EXPECT_EQ(status.files.size(), c.kept ? 2 : 1);
        EXPECT_EQ(status.skipped.controlCharacters, c.kept ? 0 : 1);
        EXPECT_EQ(files.paths, c.kept ? QStringList{c.path} : QStringList());
        EXPECT_EQ(files.skipped.controlCharacters, c.kept ? 0 : 1);
    }

    // A rename whose new name is undecodable still consumes its source piece.
    EXPECT_EQ(GitStatusParser::parse(QByteArray("R  \xff\0?? src\0 M z\0", 17)).files,
              (QList<ChangedFile>{change(QStringLiteral("z"), ' ', 'M')}));
}

TEST(GitStatusParserTest, FileLists) {
    EXPECT_TRUE(GitStatusParser::parseFileList("").paths.isEmpty());
    // The empty piece between the two NULs is passed over and gives no empty path.
    EXPECT_EQ(GitStatusParser::parseFileList(QByteArray("a.txt\0\0b c.txt\0", 15)).paths,
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b c.txt")}));
    // Duplicates stay in the list, so a caller that needs unique paths has to remove them. Names
    // starting with a dash or two dots are ordinary names here.
    const GitStatusParser::FileListing listing =
        GitStatusParser::parseFileList(QByteArray("dup\0dup\0-x\0..y\0bad\xe9\0del\x7f\0", 25));
    EXPECT_EQ(listing.paths, (QStringList{QStringLiteral("dup"), QStringLiteral("dup"),
                                          QStringLiteral("-x"), QStringLiteral("..y")}));
    // One name of each kind is skipped: the lone byte 0xE9 cannot be decoded, and 0x7F is the
    // delete control character.
    EXPECT_EQ(listing.skipped, (GitStatusParser::Skipped{1, 1}));
}

} // namespace
} // namespace pemroy
