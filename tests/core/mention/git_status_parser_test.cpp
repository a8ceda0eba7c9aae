#include "core/mention/git_status_parser.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

ChangedFile change(const QString& path, char index, char worktree) {
    return ChangedFile{path, QLatin1Char(index), QLatin1Char(worktree)};
}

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
    EXPECT_EQ(listing.skipped.controlCharacters, 3);

    // A rename whose new name is undecodable still consumes its source piece.
    EXPECT_EQ(GitStatusParser::parse(QByteArray("R  \xff\0?? src\0 M z\0", 17)).files,
              (QList<ChangedFile>{change(QStringLiteral("z"), ' ', 'M')}));
}

TEST(GitStatusParserTest, FileLists) {
    EXPECT_TRUE(GitStatusParser::parseFileList("").paths.isEmpty());
    EXPECT_EQ(GitStatusParser::parseFileList(QByteArray("a.txt\0\0b c.txt\0", 15)).paths,
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b c.txt")}));
    const GitStatusParser::FileListing listing =
        GitStatusParser::parseFileList(QByteArray("dup\0dup\0-x\0..y\0bad\xe9\0del\x7f\0", 25));
    EXPECT_EQ(listing.paths, (QStringList{QStringLiteral("dup"), QStringLiteral("dup"),
                                          QStringLiteral("-x"), QStringLiteral("..y")}));
    EXPECT_EQ(listing.skipped, (GitStatusParser::Skipped{1, 1}));
}

} // namespace
} // namespace pemroy
