#include "platform/linux/linux_accessibility_backend.h"
#include "platform/linux/x11_accessibility_bus_address.h"
#include "support/event_loop_spin.h"
#include "support/firefox_page.h"
#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/private_x_server.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace pemroy {
namespace {

// The access the backend allows, once the desktop has answered the request.
bool allowed(LinuxAccessibilityBackend& backend) {
    QCoro::Task<bool> request = backend.allowAccess();
    return test::spinUntilReady(request) && test::resultOf(request);
}

using test::PrivateXServer;

TEST(LinuxAccessibilityBackendTest, TrustedOnlyWhereTheDisplayTakesSyntheticInput) {
    EXPECT_FALSE(LinuxAccessibilityBackend(":4711").isTrusted()) << "no such display";

    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << "Xvfb is not installed (scripts/bootstrap installs it)";
    }
    struct Case {
        const char* name;
        QStringList arguments;
        bool trusted;
    };
    const Case cases[] = {
        {"display with XTEST", {}, true},
        {"display without XTEST", {QStringLiteral("-extension"), QStringLiteral("XTEST")}, false},
    };
    for (const Case& c : cases) {
        const PrivateXServer server(c.arguments);
        ASSERT_FALSE(server.display().isEmpty()) << c.name;
        EXPECT_EQ(LinuxAccessibilityBackend(server.display()).isTrusted(), c.trusted) << c.name;
    }
}

// The sockets this process has open now.
int openSockets() {
    int sockets = 0;
    for (const QFileInfo& entry :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
        sockets += entry.symLinkTarget().contains(QStringLiteral("socket:")) ? 1 : 0;
    }
    return sockets;
}

// A server on a display number far above those of the other tests' servers, which take the
// lowest free one: once it is gone, no other server comes up under its number. Null when none
// started.
std::unique_ptr<PrivateXServer> serverAboveTheOthers() {
    const int first = 2000 + int(QCoreApplication::applicationPid() % 20000);
    for (int number = first; number < first + 20; ++number) {
        auto server =
            std::make_unique<PrivateXServer>(QStringList{QStringLiteral(":%1").arg(number)});
        if (!server->display().isEmpty()) {
            return server;
        }
    }
    return nullptr;
}

// The check runs every time something asks whether keys can be posted: it keeps one
// connection instead of opening one per question, and a server that goes away under it makes
// it answer no, not end the process.
TEST(LinuxAccessibilityBackendTest, OneConnectionAnswersEveryCheckAndOutlivesTheServer) {
    if (!PrivateXServer::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "Xvfb is not installed (scripts/bootstrap installs it)";
    }
    auto server = serverAboveTheOthers();
    ASSERT_NE(server, nullptr);
    LinuxAccessibilityBackend backend(server->display());
    const int before = openSockets();
    ASSERT_TRUE(backend.isTrusted());
    const int connected = openSockets();
    EXPECT_EQ(connected, before + 1) << "one connection, kept";
    for (int check = 0; check < 20; ++check) {
        EXPECT_TRUE(backend.isTrusted());
    }
    EXPECT_EQ(openSockets(), connected);

    server.reset();
    // The broken connection is noticed at the next request; the answer is no from then on.
    QDeadlineTimer deadline(test::scaled(5000));
    while (backend.isTrusted() && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_FALSE(backend.isTrusted());
}

using Switch = test::PrivateDesktop::AssistiveTechnologies;

// The accessibility bus's address as the desktop's X display publishes it (xprop); empty when
// it has none.
QString addressOnDisplay(const test::PrivateDesktop& desktop) {
    QProcess xprop;
    xprop.setProcessEnvironment(desktop.environment());
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("AT_SPI_BUS")});
    xprop.waitForFinished(test::scaled(10000));
    // AT_SPI_BUS(STRING) = "unix:path=...,guid=..."
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    return open < 0 ? QString() : line.mid(open + 1).chopped(1);
}

// The address the bus launcher gives, starting the bus.
QString launcherAddress(const test::PrivateDesktop& desktop) {
    const QString name = QStringLiteral("launcher-address");
    QString address;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(desktop.busAddress(), name);
        address = bus.call(QDBusMessage::createMethodCall(
                               QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                           QDBus::Block, test::scaled(10000))
                      .arguments()
                      .value(0)
                      .toString();
    }
    QDBusConnection::disconnectFromBus(name);
    return address;
}

// The Accessibility permission is the desktop's switch for assistive technologies, asked of
// the real accessibility bus launcher: another program switches it on and off and the backend
// hears of it without asking; asked to, the backend switches it on itself, and the desktop's
// settings keep it for the next session. Reading needs trust alone; a display without synthetic
// input allows nothing whatever the switch says.
TEST(LinuxAccessibilityBackendTest, AccessIsTheDesktopSwitchForAssistiveTechnologies) {
    if (!test::installed(QStringLiteral("xprop"))) {
        PEMROY_SKIP_UNLESS_CI() << "xprop is not installed (x11-utils; scripts/bootstrap --tests "
                                   "installs it)";
    }
    const test::PrivateDesktop desktop({}, Switch::off);
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    // The launcher publishes the bus's address on the X display when it starts the bus, and
    // the display keeps it with no program connected, as a session's does.
    const QString address = launcherAddress(desktop);
    ASSERT_FALSE(address.isEmpty());
    EXPECT_EQ(addressOnDisplay(desktop), address);

    LinuxAccessibilityBackend backend(desktop.display().toLatin1(), desktop.busAddress());
    int announced = 0;
    backend.setAccessChangedHandler([&announced] { ++announced; });
    EXPECT_TRUE(backend.isTrusted());
    EXPECT_FALSE(backend.isAccessAllowed());

    struct Change {
        const char* name;
        bool on;
    };
    for (const Change& c : {Change{"another program switches it on", true},
                            Change{"another program switches it off", false}}) {
        const int before = announced;
        ASSERT_TRUE(desktop.setAssistiveTechnologies(c.on)) << c.name;
        EXPECT_TRUE(test::spinUntil([&] { return announced > before; })) << c.name;
        EXPECT_EQ(backend.isAccessAllowed(), c.on) << c.name;
    }

    // Switched on by the program, the bus's address is on the X display, where Qt 5 programs
    // look for it, also where the launcher had not put it there (one that started the bus
    // before the session's display was there).
    ASSERT_TRUE(
        desktop.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"),
                                              QStringLiteral("AT_SPI_BUS")}));
    ASSERT_EQ(addressOnDisplay(desktop), QString());
    EXPECT_TRUE(allowed(backend));
    EXPECT_TRUE(backend.isAccessAllowed());
    EXPECT_EQ(desktop.assistiveTechnologies(), std::optional(true));
    EXPECT_EQ(addressOnDisplay(desktop), address);
    QFile settings(desktop.environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
                   QStringLiteral("/glib-2.0/settings/keyfile"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("toolkit-accessibility=true"));

    const test::PrivateDesktop withoutSyntheticInput(
        {QStringLiteral("-extension"), QStringLiteral("XTEST")});
    ASSERT_TRUE(withoutSyntheticInput.available()) << withoutSyntheticInput.reason().toStdString();
    LinuxAccessibilityBackend untrusted(withoutSyntheticInput.display().toLatin1(),
                                        withoutSyntheticInput.busAddress());
    EXPECT_EQ(withoutSyntheticInput.assistiveTechnologies(), std::optional(true));
    EXPECT_FALSE(untrusted.isAccessAllowed());
    EXPECT_FALSE(allowed(untrusted));
}

// The bus's address on the X display belongs to whoever put it there: the launcher, or another
// session's on a display several share. The program publishes the address only where there is
// none, and when it ends takes back only the address it published, unless someone replaced it.
TEST(LinuxAccessibilityBackendTest, PublishesTheBusAddressOnlyWhereNoneIsAndTakesBackOnlyItsOwn) {
    const test::PrivateDesktop desktop({}, Switch::off);
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const QString address = launcherAddress(desktop);
    ASSERT_FALSE(address.isEmpty());
    const QString another = QStringLiteral("unix:path=/run/user/4711/at-spi/bus_0");
    const QString replacement = QStringLiteral("unix:path=/run/user/4711/at-spi/bus_1");
    struct Case {
        const char* name;
        QString before;    // on the display when the program starts; empty: none
        QString meanwhile; // published by another program while it runs; empty: nothing
        QString whileRunning;
        QString afterwards;
    };
    const Case cases[] = {
        {"none there: published, and taken back", {}, {}, address, {}},
        {"another session's there: left alone", another, {}, another, another},
        {"replaced while running: the replacement stays",
         {},
         replacement,
         replacement,
         replacement},
    };
    const X11AccessibilityBusAddress onDisplay(desktop.display().toLatin1());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(desktop.setAssistiveTechnologies(false));
        ASSERT_TRUE(desktop.run(
            QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("AT_SPI_BUS")}));
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(onDisplay.publish(c.before));
        }
        {
            LinuxAccessibilityBackend backend(desktop.display().toLatin1(), desktop.busAddress());
            EXPECT_TRUE(allowed(backend));
            if (!c.meanwhile.isEmpty()) {
                ASSERT_TRUE(onDisplay.publish(c.meanwhile));
            }
            EXPECT_EQ(addressOnDisplay(desktop), c.whileRunning);
        }
        EXPECT_EQ(addressOnDisplay(desktop), c.afterwards);
    }
}

// A launcher that does not answer (stopped) makes the switch count as off; once it answers
// again the backend learns the truth by itself, though nothing was switched, and announces it.
TEST(LinuxAccessibilityBackendTest, ALauncherThatDoesNotAnswerCountsAsOffUntilItAnswers) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    ASSERT_EQ(desktop.assistiveTechnologies(), std::optional(true)) << "the launcher started";
    const QString connection = QStringLiteral("launcher-owner");
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    const uint launcher = QDBusConnection::connectToBus(desktop.busAddress(), connection)
                              .interface()
                              ->servicePid(QStringLiteral("org.a11y.Bus"))
                              .value();
    ASSERT_GT(launcher, 0u);
    ASSERT_EQ(::kill(pid_t(launcher), SIGSTOP), 0);
    auto resume = qScopeGuard([launcher] { ::kill(pid_t(launcher), SIGCONT); });

    LinuxAccessibilityBackend backend(desktop.display().toLatin1(), desktop.busAddress());
    int announced = 0;
    backend.setAccessChangedHandler([&announced] { ++announced; });
    EXPECT_FALSE(backend.isAccessAllowed());
    EXPECT_FALSE(backend.isAccessAllowed());

    ASSERT_EQ(::kill(pid_t(launcher), SIGCONT), 0);
    resume.dismiss();
    EXPECT_TRUE(test::spinUntil([&] {
        static_cast<void>(backend.isAccessAllowed());
        return announced > 0;
    }));
    EXPECT_TRUE(backend.isAccessAllowed());
}

// firefox with a page that is one field, which fills the window so that a click anywhere in it
// lands in the field.
class FirefoxWithAField : public test::FirefoxPage {
public:
    static constexpr char kTitle[] = "Pemroy field page";
    static constexpr char kText[] = "hello from firefox";

    explicit FirefoxWithAField(const test::PrivateDesktop& desktop)
        : FirefoxPage(desktop, QLatin1String(kTitle),
                      QStringLiteral("<input aria-label=\"Field\" value=\"%1\" "
                                     "style=\"position:fixed;inset:0;width:100%;height:100%;"
                                     "box-sizing:border-box\">")
                          .arg(QLatin1String(kText))) {}

    bool clickIntoField(const test::PrivateDesktop& desktop) const {
        return clickAt(desktop, 100, 100);
    }
};

// firefox puts its fields on the accessibility bus only while the desktop's switch for
// assistive technologies is on: started with it off, it is not on the bus; once the program
// switches it on, as the user asks in the first-run window, firefox joins the bus while it runs,
// and the field the user then clicks into is read.
TEST(LinuxAccessibilityBackendTest, FirefoxFieldIsReadOnceTheProgramSwitchesAccessibilityOn) {
    if (!test::FirefoxPage::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "firefox-esr is not installed (scripts/bootstrap --tests "
                                   "installs it)";
    }
    const test::PrivateDesktop desktop({}, Switch::off);
    const std::unique_ptr<test::DesktopTool> probe =
        desktop.available() ? desktop.startAccessibilityProbe() : nullptr;
    if (!desktop.available() || !probe) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop, or Debian's Python cannot read the "
                                   "accessibility bus: "
                                << desktop.reason().toStdString();
    }
    // firefox takes a click as focus only where a window manager activates its window.
    const test::PrivateWindowManager windowManager(desktop);
    if (!windowManager.running()) {
        PEMROY_SKIP_UNLESS_CI() << "openbox did not start (scripts/bootstrap --tests installs it)";
    }
    FirefoxWithAField firefox(desktop);
    ASSERT_TRUE(firefox.waitUntilShown(desktop)) << firefox.output().toStdString();
    const auto onTheBus = [&] {
        return !probe
                    ->request(test::DesktopTool::command(
                        "names", {{QStringLiteral("pid"), firefox.processId()}}))
                    .value(QStringLiteral("names"))
                    .toArray()
                    .isEmpty();
    };
    EXPECT_FALSE(onTheBus()) << "firefox stays off the bus while the switch is off";

    LinuxAccessibilityBackend backend(desktop.display().toLatin1(), desktop.busAddress());
    ASSERT_TRUE(allowed(backend));
    QDeadlineTimer deadline(test::scaled(60000));
    while (!onTheBus() && !deadline.hasExpired()) {
        QThread::msleep(200);
    }
    ASSERT_TRUE(onTheBus()) << firefox.output().toStdString();

    ASSERT_TRUE(firefox.clickIntoField(desktop));
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const QLatin1String text(FirefoxWithAField::kText);
    QJsonObject captured;
    deadline.setRemainingTime(test::scaled(10000));
    while (captured.value(QStringLiteral("value")).toString() != text && !deadline.hasExpired()) {
        QThread::msleep(100);
        captured = client->request(test::DesktopTool::command("capture"));
    }
    EXPECT_EQ(captured.value(QStringLiteral("value")).toString(), text)
        << QJsonDocument(captured).toJson().toStdString();
    EXPECT_EQ(captured.value(QStringLiteral("role")).toString(), QStringLiteral("AXTextField"));
}

} // namespace
} // namespace pemroy
