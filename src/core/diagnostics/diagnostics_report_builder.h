#pragma once

#include "core/diagnostics/diagnostics_collector.h"
#include "core/diagnostics/diagnostics_formatter.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pemroy {

// The whole report as the settings export and copy it: a snapshot collected at the moment it is
// asked for, worded in the display language the settings show. Main thread only.
class DiagnosticsReportBuilder {
public:
    DiagnosticsReportBuilder(DiagnosticsCollector::Services services, const Localizer& localizer);

    QCoro::Task<QString> build(DisplayLanguage language) const;

private:
    DiagnosticsCollector collector_;
    DiagnosticsFormatter formatter_;
};

} // namespace pemroy
