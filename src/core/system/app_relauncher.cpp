#include "core/system/app_relauncher.h"

#include "platform/support/logger.h"
#include "platform/support/platform_error.h"

namespace pemroy {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("AppRelauncher"));
    return logger;
}

} // namespace

AppRelauncher::AppRelauncher(Relauncher& relauncher) : relauncher_(relauncher) {}

bool AppRelauncher::relaunch() const {
    return !relaunchOrFailureReason().has_value();
}

std::optional<QString> AppRelauncher::relaunchOrFailureReason() const {
    const qint64 processId = relauncher_.processId();
    const QString script = relaunchScript(processId, relauncher_.programPath());
    try {
        relauncher_.launchDetachedScript(script);
    } catch (const PlatformError& error) {
        log().error(QStringLiteral("再起動用ヘルパープロセスの起動に失敗しました: %{public}s"),
                    error.message());
        return error.message();
    }
    log().notice(QStringLiteral("再起動を要求しました pid=%{public}d"), processId);
    relauncher_.requestQuit();
    return std::nullopt;
}

QString AppRelauncher::relaunchScript(qint64 processId, const QString& programPath,
                                      const QString& pollInterval_s) {
    return QStringLiteral("while /bin/kill -0 %1 2>/dev/null; do\n  /bin/sleep %2\ndone\nexec %3")
        .arg(QString::number(processId), pollInterval_s, shellQuoted(programPath));
}

QString AppRelauncher::shellQuoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace pemroy
