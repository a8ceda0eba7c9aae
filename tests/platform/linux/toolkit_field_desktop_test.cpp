#include "support/chromium_page.h"
#include "support/firefox_page.h"
#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/window_managed_desktop_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace pemroy {
namespace {

// The size of the window titled `title`, as the X server has it; empty when it is not found.
QSize sizeOfWindowTitled(const test::PrivateDesktop& desktop, const QString& title) {
    QProcess geometry;
    geometry.setProcessEnvironment(desktop.environment());
    geometry.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), title, QStringLiteral("getwindowgeometry"),
                    QStringLiteral("--shell")});
    if (!geometry.waitForFinished(test::scaled(10000)) || geometry.exitCode() != 0) {
        return {};
    }
    QSize size;
    for (const QByteArray& line : geometry.readAllStandardOutput().split('\n')) {
        if (line.startsWith("WIDTH=")) {
            size.setWidth(line.mid(6).toInt());
        } else if (line.startsWith("HEIGHT=")) {
            size.setHeight(line.mid(7).toInt());
        }
    }
    return size;
}

// The user clicks into the window titled `title`, low in its middle, where the page's field is.
bool clickIntoWindow(const test::PrivateDesktop& desktop, const QString& title) {
    const QSize size = sizeOfWindowTitled(desktop, title);
    return !size.isEmpty() &&
           desktop.run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), title, QStringLiteral("windowactivate"),
                        QStringLiteral("--sync"), QStringLiteral("mousemove"),
                        QStringLiteral("--window"), QStringLiteral("%1"),
                        QString::number(size.width() / 2), QString::number(size.height() * 3 / 4),
                        QStringLiteral("click"), QStringLiteral("1")});
}

// A window of tools/toolkit_field_window.py, run by Debian's interpreter; null when it did not
// show.
std::unique_ptr<test::DesktopTool> startToolkitField(const test::PrivateDesktop& desktop,
                                                     const QString& toolkit, const QString& text) {
    const QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    QProcessEnvironment environment = desktop.environment();
    environment.insert(test::PrivateDesktop::withQtAccessibility());
    auto window = std::make_unique<test::DesktopTool>(
        python,
        QStringList{QCoreApplication::applicationDirPath() +
                        QStringLiteral("/toolkit_field_window.py"),
                    toolkit, text},
        environment);
    return window->greeting().isEmpty() ? nullptr : std::move(window);
}

using ToolkitFieldDesktopTest = test::WindowManagedDesktopFixture;

// A field's text is written through the accessibility bus with its length in the unit the
// toolkit counts (Qt's bridge counts UTF-16 units, the others UTF-8 bytes), or the toolkit cuts
// the text short or pads it with NUL characters. Accented text and text outside the basic plane
// go in whole, into a field that holds neither, in every toolkit; where the bus cannot write
// (firefox answers success and changes nothing), the paste does.
TEST_F(ToolkitFieldDesktopTest, AccentedTextAndTextOutsideTheBasicPlaneGoInWhole) {
    enum class Program { toolkitWindow, firefox, chromium };
    struct Case {
        const char* name;
        Program program;
        // For a toolkit window, its toolkit as tools/toolkit_field_window.py names it.
        QString toolkit;
        // What brings the program, where it is missing.
        const char* packages;
    };
    const Case cases[] = {
        {"GTK 3", Program::toolkitWindow, QStringLiteral("gtk3"), "python3-gi, gir1.2-gtk-3.0"},
        {"GTK 4", Program::toolkitWindow, QStringLiteral("gtk4"), "python3-gi, gir1.2-gtk-4.0"},
        {"Qt 5", Program::toolkitWindow, QStringLiteral("qt5"), "python3-pyqt5"},
        {"Qt 6", Program::toolkitWindow, QStringLiteral("qt6"), "python3-pyqt6"},
        {"firefox", Program::firefox, {}, "firefox-esr"},
        {"chromium", Program::chromium, {}, "chromium"},
    };
    const QString start = QStringLiteral("ab");
    const QStringList texts{QStringLiteral(" d\u00e9j\u00e0 vu"), QStringLiteral(" \U0001F44D ok")};
    const QString page =
        QStringLiteral(
            "<input aria-label=\"Line\" value=\"%1\" style=\"position:fixed;left:0;top:0;"
            "width:100%;height:100%;box-sizing:border-box\">")
            .arg(start);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = c.program == Program::toolkitWindow
                                  ? QStringLiteral("Pemroy %1 field").arg(c.toolkit)
                                  : QStringLiteral("Pemroy %1 page").arg(QLatin1String(c.name));
        std::variant<std::monostate, std::unique_ptr<test::DesktopTool>,
                     std::unique_ptr<test::FirefoxPage>, std::unique_ptr<test::ChromiumPage>>
            program;
        bool shown = false;
        switch (c.program) {
        case Program::toolkitWindow: {
            auto window = startToolkitField(desktop, c.toolkit, start);
            shown = window != nullptr;
            program = std::move(window);
            break;
        }
        case Program::firefox:
            if (test::FirefoxPage::installed()) {
                auto firefox = std::make_unique<test::FirefoxPage>(desktop, title, page);
                shown = firefox->waitUntilShown(desktop);
                program = std::move(firefox);
            }
            break;
        case Program::chromium:
            if (test::ChromiumPage::installed()) {
                auto chromium = std::make_unique<test::ChromiumPage>(desktop, title, page);
                shown = chromium->waitUntilShown(desktop);
                program = std::move(chromium);
            }
            break;
        }
        if (!shown) {
            PEMROY_CASE_SKIPPED_UNLESS_CI()
                << c.name << " did not show (scripts/bootstrap --tests installs " << c.packages
                << ")";
            continue;
        }
        // The user clicks into the field and puts the caret at its end; the press captures it.
        QString expected = start;
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            QJsonObject captured;
            const QJsonArray caretAtTheEnd{int(expected.size()), 0};
            const QDeadlineTimer deadline(test::scaled(30000));
            do {
                clickIntoWindow(desktop, title);
                desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("key"), QStringLiteral("End")});
                captured = client->request(test::DesktopTool::command("capture"));
                if (captured.value(QStringLiteral("value")).toString() == expected &&
                    captured.value(QStringLiteral("selection")).toArray() == caretAtTheEnd) {
                    break;
                }
                QThread::msleep(300);
            } while (!deadline.hasExpired());
            if (captured.value(QStringLiteral("value")).toString() != expected ||
                captured.value(QStringLiteral("selection")).toArray() != caretAtTheEnd) {
                ADD_FAILURE() << "the field was never captured holding \"" << expected.toStdString()
                              << "\" with the caret at its end: "
                              << QJsonDocument(captured).toJson().toStdString();
                break;
            }

            expected += text;
            const QJsonObject answer = client->request(
                test::DesktopTool::command("insert", {{QStringLiteral("text"), text}}), 60000);
            if (!answer.value(QStringLiteral("inserted")).toBool()) {
                EXPECT_TRUE(client->followUpSeen(30000))
                    << answer.value(QStringLiteral("error")).toString().toStdString();
            }
            const QString value = client->capturedValueOnce(expected);
            EXPECT_FALSE(value.contains(QChar(u'\0'))) << "NUL characters in the field";
            EXPECT_EQ(value, expected);
        }
        if (::testing::Test::HasFailure()) {
            client->printLog();
        }
    }
}

} // namespace
} // namespace pemroy
