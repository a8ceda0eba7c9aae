// Saves dictations into the history file named on the command line, one after another, and
// writes the id of each on its own line once its save has returned, until it is killed. The
// durability test kills it at an arbitrary moment and checks that every reported row survived.

#include "core/storage/database.h"

#include <QString>
#include <QUuid>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <history file>\n", argv[0]);
        return 2;
    }
    pemroy::Database database(QString::fromLocal8Bit(argv[1]));
    if (!database.isOpen() || database.lastError()) {
        std::fprintf(stderr, "cannot open the history: %s\n",
                     database.lastError() ? database.lastError()->what() : "no connection");
        return 1;
    }
    // Long enough to spill into overflow pages, as long dictations do.
    const QString text = QString(QStringLiteral("dictated words ")).repeated(200);
    for (qint64 n = 0;; ++n) {
        pemroy::SessionRecord record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record.createdAt = QDateTime::currentDateTimeUtc();
        record.durationMs = n;
        record.rawText = text;
        record.processedText = text;
        record.status = QStringLiteral("completed");
        try {
            database.saveSession(record);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "save failed: %s\n", error.what());
            return 1;
        }
        std::printf("%s\n", record.id.toUtf8().constData());
        std::fflush(stdout);
    }
}
