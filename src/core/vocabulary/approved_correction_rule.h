#pragma once

#include "core/coding/json_date_form.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace pemroy {

// An exact replacement the user approved. Empty profile key or locale, and an absent
// application, mean the rule is not limited to one.
struct ApprovedCorrectionRule {
    QUuid id;
    QString phrase;
    QString replacement;
    QString profileKey;
    std::optional<QString> targetAppBundleId;
    QString sttLocale;
    QDateTime approvedAt;

    // Strings compare canonically, times to the millisecond.
    bool operator==(const ApprovedCorrectionRule& other) const;
};

// Member names equal the field names; "targetAppBundleId" is left out when absent.
// Throws std::invalid_argument for an invalid approval time.
QJsonObject toJson(const ApprovedCorrectionRule& rule,
                   JsonDateForm form = JsonDateForm::secondsSince2001);
// A missing or null "targetAppBundleId" reads as none; every other member is required.
ApprovedCorrectionRule
approvedCorrectionRuleFromJson(const QJsonValue& value,
                               JsonDateForm form = JsonDateForm::secondsSince2001);

} // namespace pemroy
