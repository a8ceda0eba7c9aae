#include "app/restart_handover.h"
#include "core/output/clipboard_paste_inserter.h"
#include "support/scoped_platform.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

const QString kSkipMarker = ClipboardPasteInserter::transientType;

PasteboardItem handedItem(std::vector<std::pair<QString, QByteArray>> representations) {
    return PasteboardItem{std::move(representations)};
}

// What a restart hands over reads back as it was written, binary contents and all; bytes that
// are not a handover are none.
TEST(RestartHandoverTest, ReadsBackWhatWasWritten) {
    const QTemporaryDir dir;
    RestartHandover handover;
    handover.settingsOpen = true;
    handover.settingsTab = 3;
    handover.composerOpen = true;
    handover.composerText = u"Buenos d\u00EDas \U0001F600"_s;
    handover.clipboard = PasteboardSnapshot{{handedItem(
        {{u"text/plain"_s, "well"}, {u"image/png"_s, QByteArray("\x89PNG\0\xff", 6)}})}};
    const QString path = dir.filePath(u"handover"_s);
    ASSERT_EQ(handover.write(path), std::nullopt);
    EXPECT_EQ(RestartHandover::read(path), std::optional(handover));
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    EXPECT_EQ(RestartHandover::fromJson(RestartHandover{}.toJson()),
              std::optional(RestartHandover{}));
    for (const QByteArray& bytes : {QByteArray(), QByteArray("[]"), QByteArray("not json"),
                                    QByteArray("{\"composerText\":")}) {
        EXPECT_EQ(RestartHandover::fromJson(bytes), std::nullopt) << bytes.constData();
    }
    EXPECT_EQ(RestartHandover::read(dir.filePath(u"none"_s)), std::nullopt);
}

// The new process takes the clipboard over only while it still shows what the old one served
// there, or shows nothing (the old one is gone): text left for the user is shown to other
// programs as its marker alone, the user's own contents as they are, data and all. Whatever
// anyone copied in between is newer and stays, also when it is of the same kinds (text, say).
TEST(RestartHandoverTest, TheClipboardIsTakenOverUnlessItChangedHands) {
    const PasteboardItem forTheUser =
        handedItem({{u"text/plain"_s, "hello there"}, {kSkipMarker, "secret"}});
    const PasteboardItem usersOwn =
        handedItem({{u"text/plain"_s, "mine"}, {u"text/html"_s, "<b>mine</b>"}});
    const PasteboardItem usersText = handedItem({{u"text/plain"_s, "mine"}});
    struct Case {
        const char* name;
        PasteboardItem handedOver;
        // What the clipboard shows the new process; none: nothing.
        std::optional<PasteboardItem> shown;
        bool takenOver;
        QString textAfter;
    };
    const Case cases[] = {
        {"text for the user, still served", forTheUser, handedItem({{kSkipMarker, "secret"}}), true,
         u"hello there"_s},
        {"text for the user, nobody holds the clipboard", forTheUser, std::nullopt, true,
         u"hello there"_s},
        {"text for the user, the user copied since", forTheUser,
         handedItem({{u"text/plain"_s, "copied"}}), false, u"copied"_s},
        {"text for the user, a password manager copied since", forTheUser,
         handedItem({{u"text/plain"_s, "hunter2"}, {kSkipMarker, "secret"}}), false, u"hunter2"_s},
        {"the user's own contents, still served", usersOwn, usersOwn, true, u"mine"_s},
        {"the user's own contents, another program copied since", usersOwn,
         handedItem({{u"text/plain"_s, "other"}}), false, u"other"_s},
        {"the user's own contents, another program copied the same kinds since", usersOwn,
         handedItem({{u"text/plain"_s, "other"}, {u"text/html"_s, "<i>other</i>"}}), false,
         u"other"_s},
        {"the user's own text, another program copied text since", usersText,
         handedItem({{u"text/plain"_s, "newer"}}), false, u"newer"_s},
        {"the user's own text, still served", usersText, usersText, true, u"mine"_s},
        {"the user's own text, nobody holds the clipboard", usersText, std::nullopt, true,
         u"mine"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ScopedPlatform platform;
        Pasteboard& clipboard = *platform->pasteboard;
        if (c.shown) {
            ASSERT_TRUE(clipboard.writeItems({*c.shown}));
        }
        RestartHandover handover;
        handover.clipboard = PasteboardSnapshot{{c.handedOver}};
        EXPECT_EQ(handover.restoreClipboard(clipboard), c.takenOver);
        EXPECT_EQ(clipboard.string(), std::optional(c.textAfter));
        if (c.takenOver) {
            EXPECT_EQ(clipboard.itemTypes().front().contains(kSkipMarker),
                      c.handedOver.representations.back().first == kSkipMarker);
        }
    }
    const test::ScopedPlatform platform;
    EXPECT_FALSE(RestartHandover{}.restoreClipboard(*platform->pasteboard)) << "nothing was held";
}

} // namespace
} // namespace pemroy
