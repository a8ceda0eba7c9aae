// The mention palette on a real X11 desktop: its own process with the Linux platform over a
// repository made here, keys and clicks sent through the X server with xdotool, and a Qt window
// of another process that had the focus when the palette opened. Once on a bare server and once
// under a window manager, whose focus rules are what a user's desktop applies.

#include "core/mention/git_fixture.h"
#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pemroy::test {
namespace {

std::string dump(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QStringList strings(const QJsonValue& value) {
    QStringList result;
    for (const QJsonValue& item : value.toArray()) {
        result.append(item.toString());
    }
    return result;
}

class MentionPaletteDesktop {
public:
    explicit MentionPaletteDesktop(bool withWindowManager) {
        if (!desktop_.available()) {
            skipReason_ = "no private desktop: " + desktop_.reason().toStdString();
            return;
        }
        if (withWindowManager) {
            windowManager_ = std::make_unique<PrivateWindowManager>(desktop_);
            if (!windowManager_->running()) {
                skipReason_ = "openbox did not start (scripts/bootstrap installs it)";
                return;
            }
        }
        window_ = desktop_.start(QStringLiteral("window"));
        palette_ = std::make_unique<DesktopTool>(
            QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral("pemroy_test_mention_palette")),
            QStringList{}, desktop_.environment());
    }

    const std::string& skipReason() const { return skipReason_; }
    DesktopTool& window() { return *window_; }
    DesktopTool& palette() { return *palette_; }

    bool xdotool(const QStringList& arguments) const {
        return desktop_.run(QStringLiteral("xdotool"), arguments);
    }
    bool key(const QString& keys) const { return xdotool({QStringLiteral("key"), keys}); }
    bool run(const QString& program, const QStringList& arguments) const {
        return desktop_.run(program, arguments);
    }

    QJsonObject windowState() { return window_->request(DesktopTool::command("state")); }
    QJsonObject paletteState() { return palette_->request(DesktopTool::command("state")); }

    // Polls the palette until `done` holds of its state; the last state either way.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& done) {
        const QDeadlineTimer deadline(test::scaled(10000));
        QJsonObject state = paletteState();
        while (!done(state) && !deadline.hasExpired()) {
            QThread::msleep(20);
            state = paletteState();
        }
        return state;
    }
    // The window's own process learns of a focus change a moment after the X server made it.
    bool windowActiveBecomes(bool active) {
        const QDeadlineTimer deadline(test::scaled(5000));
        while (windowState().value(QStringLiteral("active")).toBool() != active) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }
    bool windowBecomesActive() { return windowActiveBecomes(true); }

    // Opens the palette as the mention key does and waits until it has the keyboard and
    // lists the repository's files.
    QJsonObject open(const QString& root) {
        palette_->request(DesktopTool::command("open", {{QStringLiteral("root"), root}}));
        return waitFor([](const QJsonObject& state) {
            return state.value(QStringLiteral("active")).toBool() &&
                   state.value(QStringLiteral("searchFocused")).toBool() &&
                   !state.value(QStringLiteral("candidates")).toArray().isEmpty();
        });
    }

private:
    PrivateDesktop desktop_;
    std::unique_ptr<PrivateWindowManager> windowManager_;
    std::unique_ptr<DesktopTool> window_;
    std::unique_ptr<DesktopTool> palette_;
    std::string skipReason_;
};

bool isOpen(const QJsonObject& state) {
    return state.value(QStringLiteral("visible")).toBool();
}

// A repository with a committed file and a changed one.
class MentionPaletteRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = git.makeRepository(QStringLiteral("app"));
        GitFixture::write(root, QStringLiteral("docs/readme.md"), "# App\n");
        GitFixture::write(root, QStringLiteral("src/main.c"), "int main(void) { return 0; }\n");
        GitFixture::git(root, {QStringLiteral("add"), QStringLiteral("-A")});
        GitFixture::git(root,
                        {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("files")});
        GitFixture::write(root, QStringLiteral("src/main.c"), "int main(void) { return 1; }\n");
    }

    GitFixture git;
    QString root;
};

class MentionPaletteDesktopTest : public MentionPaletteRepositoryTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(MentionPaletteDesktopTest, KeysFromTheXServerDriveThePaletteAndTheFocusGoesBack) {
    MentionPaletteDesktop desk(GetParam());
    if (!desk.skipReason().empty()) {
        PEMROY_SKIP_UNLESS_CI() << desk.skipReason();
    }
    ASSERT_TRUE(desk.window().greeting().value(QStringLiteral("active")).toBool())
        << desk.window().errorOutput().toStdString();
    ASSERT_FALSE(desk.palette().greeting().isEmpty()) << desk.palette().errorOutput().toStdString();

    QJsonObject state = desk.open(root);
    ASSERT_TRUE(state.value(QStringLiteral("active")).toBool())
        << dump(state) << desk.palette().errorOutput().toStdString();
    EXPECT_TRUE(desk.windowActiveBecomes(false)) << dump(desk.windowState());
    EXPECT_EQ(state.value(QStringLiteral("tab")).toString(), QStringLiteral("changes"));
    EXPECT_EQ(strings(state.value(QStringLiteral("candidates"))),
              QStringList{QStringLiteral("src/main.c")});

    ASSERT_TRUE(desk.key(QStringLiteral("ctrl+2")));
    state = desk.waitFor([](const QJsonObject& s) {
        return s.value(QStringLiteral("tab")).toString() == QStringLiteral("allFiles");
    });
    EXPECT_EQ(strings(state.value(QStringLiteral("candidates"))),
              (QStringList{QStringLiteral("docs/readme.md"), QStringLiteral("src/main.c")}));
    ASSERT_TRUE(desk.key(QStringLiteral("ctrl+1")));
    state = desk.waitFor([](const QJsonObject& s) {
        return s.value(QStringLiteral("tab")).toString() == QStringLiteral("changes");
    });
    EXPECT_EQ(state.value(QStringLiteral("tab")).toString(), QStringLiteral("changes"));
    ASSERT_TRUE(desk.key(QStringLiteral("ctrl+2")));

    ASSERT_TRUE(desk.xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                              QStringLiteral("20"), QStringLiteral("readme")}));
    state = desk.waitFor([](const QJsonObject& s) {
        return s.value(QStringLiteral("query")).toString() == QStringLiteral("readme");
    });
    EXPECT_EQ(state.value(QStringLiteral("tab")).toString(), QStringLiteral("allFiles"));
    EXPECT_EQ(strings(state.value(QStringLiteral("candidates"))),
              QStringList{QStringLiteral("docs/readme.md")})
        << dump(state);

    ASSERT_TRUE(desk.key(QStringLiteral("Tab")));
    state = desk.waitFor(
        [](const QJsonObject& s) { return s.value(QStringLiteral("preview")).toBool(); });
    EXPECT_TRUE(state.value(QStringLiteral("preview")).toBool());
    // The Tab stayed with the palette: the search field kept the keyboard.
    EXPECT_TRUE(state.value(QStringLiteral("searchFocused")).toBool());
    ASSERT_TRUE(desk.key(QStringLiteral("Tab")));
    state = desk.waitFor(
        [](const QJsonObject& s) { return !s.value(QStringLiteral("preview")).toBool(); });
    EXPECT_FALSE(state.value(QStringLiteral("preview")).toBool());

    ASSERT_TRUE(desk.key(QStringLiteral("Return")));
    state = desk.waitFor([](const QJsonObject& s) { return !isOpen(s); });
    EXPECT_EQ(strings(state.value(QStringLiteral("commits"))),
              QStringList{QStringLiteral("docs/readme.md")});
    EXPECT_EQ(state.value(QStringLiteral("cancels")).toInt(), 0);
    EXPECT_FALSE(state.value(QStringLiteral("keyFilter")).toBool());
    EXPECT_TRUE(desk.windowBecomesActive()) << dump(desk.windowState());

    // Escape cancels; the next opening starts afresh, at once: Qt still held the closed
    // palette as its focus window for a moment.
    state = desk.open(root);
    ASSERT_TRUE(isOpen(state)) << dump(state);
    EXPECT_EQ(state.value(QStringLiteral("query")).toString(), QString());
    ASSERT_TRUE(desk.key(QStringLiteral("Escape")));
    state = desk.waitFor([](const QJsonObject& s) { return !isOpen(s); });
    EXPECT_EQ(state.value(QStringLiteral("cancels")).toInt(), 1) << dump(state);
    EXPECT_EQ(strings(state.value(QStringLiteral("commits"))).size(), 1);
    EXPECT_TRUE(desk.windowBecomesActive()) << dump(desk.windowState());

    // None of the keys meant for the palette reached the window behind it.
    EXPECT_EQ(desk.windowState().value(QStringLiteral("text")).toString(), QString());
}

// Without a window manager a click moves no focus: this needs one.
TEST_F(MentionPaletteRepositoryTest, AClickOnAnotherWindowCancelsOnce) {
    MentionPaletteDesktop desk(true);
    if (!desk.skipReason().empty()) {
        PEMROY_SKIP_UNLESS_CI() << desk.skipReason();
    }
    ASSERT_TRUE(desk.window().greeting().value(QStringLiteral("active")).toBool());
    // The window stays clear of the palette, which opens in the upper middle of the screen.
    ASSERT_TRUE(desk.xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                              QStringLiteral("Pemroy test window"), QStringLiteral("windowmove"),
                              QStringLiteral("%1"), QStringLiteral("0"), QStringLiteral("0")}));

    QJsonObject state = desk.open(root);
    ASSERT_TRUE(state.value(QStringLiteral("active")).toBool()) << dump(state);
    ASSERT_TRUE(
        desk.xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                      QStringLiteral("Pemroy test window"), QStringLiteral("mousemove"),
                      QStringLiteral("--window"), QStringLiteral("%1"), QStringLiteral("20"),
                      QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")}));
    state = desk.waitFor([](const QJsonObject& s) { return !isOpen(s); });
    EXPECT_FALSE(isOpen(state)) << dump(state);
    EXPECT_EQ(state.value(QStringLiteral("cancels")).toInt(), 1);
    EXPECT_TRUE(desk.windowBecomesActive());
    // A second click, and the focus moving on, close nothing more.
    desk.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(300);
    state = desk.paletteState();
    EXPECT_EQ(state.value(QStringLiteral("cancels")).toInt(), 1);
    EXPECT_TRUE(strings(state.value(QStringLiteral("commits"))).isEmpty());

    // The palette opens again after a click closed it.
    state = desk.open(root);
    EXPECT_TRUE(state.value(QStringLiteral("active")).toBool()) << dump(state);
    ASSERT_TRUE(desk.key(QStringLiteral("Escape")));
    state = desk.waitFor([](const QJsonObject& s) { return !isOpen(s); });
    EXPECT_EQ(state.value(QStringLiteral("cancels")).toInt(), 2);
}

// The dictation chord (Ctrl+Alt+Space) still held while the user searches: the letters come
// with Ctrl and Alt, and are read as the layout in use types them without those, in a Latin
// layout as in one without Latin letters, Shift still making capitals. Return then picks the
// file searched for, not the list's first (Straße.md).
TEST(MentionPaletteChordTest, LettersTypedWithTheChordHeldSearchInEveryLayout) {
    GitFixture git;
    const QString root = git.makeRepository(QStringLiteral("notes"));
    const QStringList files{QStringLiteral("Straße.md"), QStringLiteral("notes.md"),
                            QString::fromUtf8("σημειώσεις.md"), QString::fromUtf8("заметки.md")};
    for (const QString& file : files) {
        GitFixture::write(root, file, "old\n");
    }
    GitFixture::git(root, {QStringLiteral("add"), QStringLiteral("-A")});
    GitFixture::git(root,
                    {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("notes")});
    for (const QString& file : files) {
        GitFixture::write(root, file, "new\n");
    }

    MentionPaletteDesktop desk(false);
    if (!desk.skipReason().empty()) {
        PEMROY_SKIP_UNLESS_CI() << desk.skipReason();
    }
    ASSERT_FALSE(desk.palette().greeting().isEmpty()) << desk.palette().errorOutput().toStdString();
    constexpr int kSpace = 49;
    constexpr int kControlAlt = 0x1800;
    desk.palette().request(
        DesktopTool::command("hotkey", {{QStringLiteral("keyCode"), kSpace},
                                        {QStringLiteral("modifiers"), kControlAlt}}));

    struct Case {
        const char* layout;
        QStringList keys; // keysyms, as xdotool presses them
        QString query;
        QString file;
    };
    const Case cases[] = {
        {"us",
         {QStringLiteral("n"), QStringLiteral("o"), QStringLiteral("T")},
         QStringLiteral("noT"),
         QStringLiteral("notes.md")},
        {"gr",
         {QStringLiteral("Greek_SIGMA"), QStringLiteral("Greek_eta"), QStringLiteral("Greek_mu")},
         QString::fromUtf8("Σημ"),
         QString::fromUtf8("σημειώσεις.md")},
        {"ru",
         {QStringLiteral("Cyrillic_ze"), QStringLiteral("Cyrillic_a"),
          QStringLiteral("Cyrillic_em")},
         QString::fromUtf8("зам"),
         QString::fromUtf8("заметки.md")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(desk.run(QStringLiteral("setxkbmap"), {QString::fromLatin1(c.layout)}));
        ASSERT_TRUE(desk.xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
        QJsonObject state = desk.waitFor([](const QJsonObject& s) {
            return s.value(QStringLiteral("heldModifiers")).toInt() == kControlAlt;
        });
        ASSERT_EQ(state.value(QStringLiteral("heldModifiers")).toInt(), kControlAlt) << dump(state);
        // The mention key typed with the chord, as the user opens the palette; it also ends the
        // auto-repeat of the held Space.
        ASSERT_TRUE(desk.key(QStringLiteral("shift+2")));
        state = desk.open(root);
        ASSERT_TRUE(state.value(QStringLiteral("active")).toBool()) << dump(state);

        for (const QString& key : c.keys) {
            ASSERT_TRUE(desk.key(key));
        }
        state = desk.waitFor([&c](const QJsonObject& s) {
            return s.value(QStringLiteral("query")).toString() == c.query;
        });
        EXPECT_EQ(state.value(QStringLiteral("query")).toString(), c.query) << dump(state);
        ASSERT_TRUE(desk.key(QStringLiteral("Return")));
        state = desk.waitFor([](const QJsonObject& s) { return !isOpen(s); });
        const QStringList commits = strings(state.value(QStringLiteral("commits")));
        EXPECT_EQ(commits.isEmpty() ? QString() : commits.last(), c.file) << dump(state);
        ASSERT_TRUE(desk.xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")}));
        desk.waitFor([](const QJsonObject& s) {
            return s.value(QStringLiteral("heldModifiers")).toInt() == 0;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, MentionPaletteDesktopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderAWindowManager" : "OnABareXServer";
                         });

} // namespace
} // namespace pemroy::test
