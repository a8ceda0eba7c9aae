// The Coding tab: 100 folders dropped at once onto a tab that lists 1,000 repositories, from
// the drop to the stored list and the redrawn list.
#include "core/localization/localizer.h"
#include "offscreen_benchmark_main.h"
#include "support/sim_backends.h"
#include "ui/settings/settings_coding_pane.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace pemroy {
namespace {

// The pane, its settings and the store are built once, before the loop. Each iteration sends a
// drag-enter and a drop, repaints, and then puts the 1,000 repositories back with the clock
// stopped, so each drop meets a list of the same length.
void BM_Drop100FoldersOnto1000(benchmark::State& state) {
    Platform& current = platform();
    QTemporaryDir dir;
    QList<RegisteredRepository> registered;
    for (int i = 0; i < 1000; ++i) {
        registered.append({QUuid::createUuid(),
                           dir.filePath(QStringLiteral("registered/repository-%1").arg(i)),
                           QStringLiteral("repository-%1").arg(i)});
    }
    // Unlike the registered paths, which are not created here, these folders exist on disk, each
    // with a .git directory inside.
    QList<QUrl> dropped;
    for (int i = 0; i < 100; ++i) {
        const QString path = dir.filePath(QStringLiteral("dropped/folder-%1").arg(i));
        QDir().mkpath(QDir(path).filePath(QStringLiteral(".git")));
        dropped.append(QUrl::fromLocalFile(path));
    }
    ApplicationEvents events;
    SettingsStore store(*current.defaults, events);
    const Localizer localizer(*current.resources, *current.defaults, *current.languages);
    store.setMentionRepositories(registered);
    MentionRepositorySettings settings(store, localizer);
    SettingsCodingPane pane(settings, localizer);
    pane.resize(620, 560);
    pane.show();
    QApplication::processEvents();
    // Both events keep only a pointer to this object, so it has to outlive the loop.
    QMimeData data;
    data.setUrls(dropped);
    for (auto _ : state) {
        // As a real drag does: the pane becomes the drop target on entering.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&pane, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane, &drop);
        // repaint() paints before it returns, where update() would only schedule it, so the
        // drawing counts towards the measured time.
        pane.repaint();
        state.PauseTiming();
        // 1,000 registered and 100 dropped make 1,100.
        if (settings.mentionRepositories().size() != 1100) {
            state.SkipWithError("the drop did not register 100 folders");
            return;
        }
        store.setMentionRepositories(registered);
        settings.removeMentionRepository(QUuid()); // reads the list back: 1,000 again
        // Events posted by the reset are handled here, so the next drop does not pay for them.
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Drop100FoldersOnto1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOffscreenOnSimulatedPlatform(argc, argv);
}
