// A helper program for the tests of the recorder panel on a real X11 desktop: the panel as the
// dictation shows it while recording, with a transcript, over the Linux platform (whose
// compositing watch it follows). One JSON command per line on stdin, one JSON answer per line
// on stdout.
//
//   state  whether the panel shows and is see-through, and where its transcript is
//   look   what the screen shows where the transcript is: the share of black pixels and the
//          mean brightness (0-255) of the rest of the card around the text
//   finish the dictation ends: the panel goes
//   record the next recording starts, as the dictation shows it, with a transcript

#include "core/localization/localizer.h"
#include "core/recorder_panel/recorder_panel_test_support.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/linux/linux_platform.h"
#include "support/test_platform.h"
#include "tools/tool_command_channel.h"
#include "ui/recorder_panel/floating_panel_controller.h"
#include "ui/recorder_panel/floating_recorder_view.h"
#include "ui/recorder_panel/recorder_panel_window.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace pemroy {
namespace {

using test::ToolCommandChannel;

// The transcript's area on screen.
QRect transcriptArea(const FloatingPanelController& panel) {
    const auto* text = panel.hostingView()->findChild<QLabel*>(QStringLiteral("transcriptText"));
    const QWidget* area = text != nullptr ? text->parentWidget()->parentWidget() : nullptr;
    return area != nullptr ? QRect(area->mapToGlobal(QPoint(0, 0)), area->size()) : QRect();
}

QJsonObject stateOf(const FloatingPanelController& panel) {
    const auto* window = static_cast<const RecorderPanelWindow*>(panel.panel());
    const QRect area = transcriptArea(panel);
    return QJsonObject{
        {QStringLiteral("visible"), window->isVisible()},
        {QStringLiteral("translucent"), window->isTranslucent()},
        {QStringLiteral("minimised"), window->isMinimized()},
        // The X window, for what the window manager made of it.
        {QStringLiteral("window"), window->isVisible() ? qint64(window->winId()) : 0},
        {QStringLiteral("transcript"), QJsonArray{area.x(), area.y(), area.width(), area.height()}},
    };
}

// What the screen shows over the transcript's area, read back from the X server.
QJsonObject look(const FloatingPanelController& panel) {
    const QRect area = transcriptArea(panel);
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage();
    qint64 black = 0;
    qint64 total = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            black += qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 30 ? 1 : 0;
            ++total;
        }
    }
    return QJsonObject{
        {QStringLiteral("blackShare"), total > 0 ? double(black) / double(total) : 1.0},
        {QStringLiteral("pixels"), total},
    };
}

// A recording starting, in the order the dictation tells the panel.
void record(FloatingPanelController& panel) {
    panel.prepareForRecording();
    panel.show(DictationState::recording);
    panel.updateLiveTranscript(QStringLiteral("open the window and write a letter"));
}

int run() {
    test::installPlatform(makeLinuxPlatform());
    Platform& services = platform();
    ApplicationEvents events;
    const SettingsStore settings(*services.defaults, events);
    const Localizer localizer(*services.resources, *services.defaults, *services.languages);
    FloatingPanelController panel(settings, localizer, test::panelTestFormatters(),
                                  *services.compositing);
    panel.setupPanel();
    record(panel);
    ToolCommandChannel::serve([&panel](const QJsonObject& command) {
        const QString name = command.value(QStringLiteral("cmd")).toString();
        if (name == QStringLiteral("record")) {
            record(panel);
        } else if (name == QStringLiteral("finish")) {
            panel.followDictationState(DictationState::idle);
        }
        ToolCommandChannel::reply(name == QStringLiteral("look") ? look(panel) : stateOf(panel));
    });
    ToolCommandChannel::reply(
        QJsonObject{{QStringLiteral("pid"), QCoreApplication::applicationPid()}});
    return QApplication::exec();
}

} // namespace
} // namespace pemroy

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return pemroy::run();
}
