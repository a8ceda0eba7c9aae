/*
 * Fills a folder with files of awkward content and kind, then checks how the preview loader
 * classifies each one: as text, binary or unreadable. The table cases go through the asynchronous
 * load and are awaited one by one, while the permission case calls read directly. Both calls take
 * the repository root as well as the path, since a link that leads out of the root must be
 * refused.
 */
#include "core/mention/git_fixture.h"
#include "core/mention/mention_file_preview_loader.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Kind = MentionPreviewState::Kind;

TEST(MentionFilePreviewLoaderTest, ClassifiesWhatItReads) {
    test::GitFixture fixture;
    const QString root = fixture.path(QStringLiteral("repo"));
    // The NUL is the first byte past the limit. Reading it would spoil the plain text result
    // expected below.
    const QByteArray big = QByteArray(MentionFilePreviewLoader::kMaximumBytes, 'a') + '\0';
    // The two-byte character straddles the limit: 0xC3 is the last byte read and 0xA9 is left out,
    // so the tail decodes to one U+FFFD.
    QByteArray cut(MentionFilePreviewLoader::kMaximumBytes - 1, 'b');
    cut += "\xc3\xa9";
    test::GitFixture::write(root, QStringLiteral("big.txt"), big);
    test::GitFixture::write(root, QStringLiteral("cut.txt"), cut);
    // 0xE9 opens a multi-byte sequence in UTF-8, but a newline follows, so it becomes U+FFFD and
    // the newline survives.
    test::GitFixture::write(root, QStringLiteral("latin1.txt"), "caf\xe9\n");
    // The explicit length keeps the NUL bytes; without it the array would end after "h".
    test::GitFixture::write(root, QStringLiteral("utf16.txt"), QByteArray("h\0i\0", 4));
    test::GitFixture::write(root, QStringLiteral("empty.txt"), QByteArray());
    // Written first, then stripped of all permissions.
    test::GitFixture::write(root, QStringLiteral("secret.txt"), "secret\n");
    ::chmod(QFile::encodeName(root + "/secret.txt").constData(), 0);
    test::GitFixture::write(fixture.path(QStringLiteral("outside")), QStringLiteral("key"),
                            "private\n");
    QFile::link(fixture.path(QStringLiteral("outside/key")), root + QStringLiteral("/escape"));
    QFile::link(root + QStringLiteral("/latin1.txt"), root + QStringLiteral("/inside-link"));
    ::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0644);
    // Like the FIFO, this is no regular file, and a plain read of either could block.
    QFile::link(QStringLiteral("/dev/tty"), root + QStringLiteral("/tty-link"));

    struct Case {
        const char* name;
        QString file;
        MentionPreviewState expected;
    };
    // Root ignores permission bits, so the unreadable file is checked only for other users.
    const bool root_user = ::geteuid() == 0;
    const std::vector<Case> cases{
        {"only the first 256 KiB", QStringLiteral("big.txt"),
         MentionPreviewState::ofText(
             QString(MentionFilePreviewLoader::kMaximumBytes, QLatin1Char('a')))},
        {"cut inside a character", QStringLiteral("cut.txt"),
         MentionPreviewState::ofText(
             QString(MentionFilePreviewLoader::kMaximumBytes - 1, QLatin1Char('b')) +
             QChar(0xFFFD))},
        {"Latin-1", QStringLiteral("latin1.txt"),
         MentionPreviewState::ofText(QStringLiteral("caf\uFFFD\n"))},
        {"UTF-16 is binary", QStringLiteral("utf16.txt"), MentionPreviewState::of(Kind::binary)},
        {"empty", QStringLiteral("empty.txt"), MentionPreviewState::ofText(QString())},
        {"missing", QStringLiteral("gone.txt"), MentionPreviewState::of(Kind::unreadable)},
        {"symlink out of the repository", QStringLiteral("escape"),
         MentionPreviewState::of(Kind::unreadable)},
        {"symlink inside the repository", QStringLiteral("inside-link"),
         MentionPreviewState::ofText(QStringLiteral("caf\uFFFD\n"))},
        {"FIFO", QStringLiteral("fifo"), MentionPreviewState::of(Kind::unreadable)},
        {"terminal", QStringLiteral("tty-link"), MentionPreviewState::of(Kind::unreadable)},
        {"folder", QString(), MentionPreviewState::of(Kind::unreadable)},
    };
    MentionFilePreviewLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<MentionPreviewState> task = loader.load(root + QLatin1Char('/') + c.file, root);
        // The result may be taken only from a finished task, so a timeout ends the test here.
        ASSERT_TRUE(test::spinUntilReady(task));
        EXPECT_EQ(test::resultOf(task), c.expected);
    }
    if (!root_user) {
        EXPECT_EQ(MentionFilePreviewLoader::read(root + QStringLiteral("/secret.txt"), root),
                  MentionPreviewState::of(Kind::unreadable));
    }
}

} // namespace
} // namespace pemroy
