// A helper program for the tests of the mention palette on a real X11 desktop: the palette as
// the dictation runs it (its coordinator, git over a real repository, the Linux workspace that
// hands the focus back), opened and read through one JSON command per line on stdin, one JSON
// answer per line on stdout. Keys and clicks come from outside, through the X server.
//
//   open   {"root": folder} opens the palette on that repository, as the mention key does
//   hotkey {"keyCode": stored key code, "modifiers": stored mask} registers a hotkey that does
//          nothing, so the keys typed while it is held are read as the dictation's are
//   state  what the palette shows and what its sessions ended with

#include "core/localization/localizer.h"
#include "core/mention/git_repository_service.h"
#include "core/mention/mention_coordinator.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/linux/linux_platform.h"
#include "support/test_platform.h"
#include "tools/tool_command_channel.h"
#include "ui/mention/mention_palette_view.h"
#include "ui/mention/mention_panel_controller.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

namespace pemroy {
namespace {

using test::ToolCommandChannel;

// What the palette's sessions ended with.
struct Outcomes {
    QJsonArray commits;
    int cancels = 0;
};

QJsonObject stateOf(MentionPanelController& panel, const Outcomes& outcomes,
                    const HotkeyBackend& hotkeys) {
    const MentionPaletteModel& model = panel.model();
    QJsonArray candidates;
    for (const MentionPaletteModel::Candidate& candidate : model.candidates()) {
        candidates.append(candidate.path);
    }
    QJsonObject state{
        {QStringLiteral("visible"), panel.isVisible()},
        {QStringLiteral("keyFilter"), panel.hasKeyFilter()},
        {QStringLiteral("query"), model.query()},
        {QStringLiteral("tab"), model.tab() == MentionPaletteModel::Tab::changes
                                    ? QStringLiteral("changes")
                                    : QStringLiteral("allFiles")},
        {QStringLiteral("preview"), model.isPreviewVisible()},
        {QStringLiteral("selected"), model.selectedIndex()},
        {QStringLiteral("candidates"), candidates},
        {QStringLiteral("commits"), outcomes.commits},
        {QStringLiteral("cancels"), outcomes.cancels},
        {QStringLiteral("heldModifiers"), qint64(hotkeys.heldHotkeyModifiers())},
    };
    if (const QWidget* window = panel.window()) {
        const QRect frame = window->frameGeometry();
        state.insert(QStringLiteral("active"), window->isActiveWindow());
        state.insert(QStringLiteral("searchFocused"), panel.view()->searchField().hasFocus());
        state.insert(QStringLiteral("geometry"),
                     QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()});
    }
    return state;
}

int run() {
    test::installPlatform(makeLinuxPlatform());
    Platform& services = platform();
    ApplicationEvents events;
    SettingsStore settings(*services.defaults, events);
    const Localizer localizer(*services.resources, *services.defaults, *services.languages);
    GitRepositoryService git;
    MentionPanelController panel(localizer, *services.workspace, *services.hotkeys);
    MentionCoordinator coordinator(git, panel, settings);
    Outcomes outcomes;
    QObject::connect(
        &coordinator, &MentionCoordinator::committed, &coordinator,
        [&outcomes](const FileMention& mention) { outcomes.commits.append(mention.relativePath); });
    QObject::connect(&coordinator, &MentionCoordinator::cancelled, &coordinator,
                     [&outcomes] { ++outcomes.cancels; });
    ToolCommandChannel::serve([&](const QJsonObject& command) {
        const QString name = command.value(QStringLiteral("cmd")).toString();
        if (name == QStringLiteral("open")) {
            const QString root = command.value(QStringLiteral("root")).toString();
            const RegisteredRepository repository{QUuid::createUuid(), root, QDir(root).dirName()};
            coordinator.present({repository});
        } else if (name == QStringLiteral("hotkey")) {
            HotkeyBackend& hotkeys = *services.hotkeys;
            hotkeys.installEventHandler([](const HotkeyEvent&) { return HotkeyStatus::ok; });
            hotkeys.registerHotkey(quint32(command.value(QStringLiteral("keyCode")).toInt()),
                                   quint32(command.value(QStringLiteral("modifiers")).toInt()),
                                   HotkeyIdentifier{1, 1});
        }
        ToolCommandChannel::reply(stateOf(panel, outcomes, *services.hotkeys));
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
