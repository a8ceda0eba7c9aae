/*
 * Awaits one snapshot from the collector, then formats it without another wait; the time is read
 * before collection starts, so a slow collection does not shift it.
 */
#include "core/diagnostics/diagnostics_report_builder.h"

#include <QDateTime>

namespace pemroy {

DiagnosticsReportBuilder::DiagnosticsReportBuilder(DiagnosticsCollector::Services services,
                                                   const Localizer& localizer)
    : collector_(std::move(services)), formatter_(localizer) {}

QCoro::Task<QString> DiagnosticsReportBuilder::build(DisplayLanguage language) const {
    const DiagnosticsInfo info = co_await collector_.collect(QDateTime::currentDateTime());
    co_return formatter_.format(info, language);
}

} // namespace pemroy
