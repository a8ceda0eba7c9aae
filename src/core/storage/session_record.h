#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pemroy {

// One stored dictation: a row of the history table, its fields in column order.
struct SessionRecord {
    QString id{};
    QDateTime createdAt{};
    qint64 durationMs = 0;
    std::optional<QString> rawText{};
    std::optional<QString> processedText{};
    std::optional<QString> targetAppBundleId{};
    std::optional<QString> sttProvider{};
    std::optional<QString> llmProvider{};
    QString status{};
    std::optional<QString> errorMessage{};
    // The label: the text that should have come out.
    std::optional<QString> correctedText{};
    std::optional<QString> profileKey{};
    std::optional<QString> sttLocale{};
    // A SessionLabelSource raw value as stored; absent while unlabelled.
    std::optional<QString> labelSource{};
    std::optional<QDateTime> labeledAt{};
    std::optional<QString> guardOutcome{};
    std::optional<QString> guardReason{};
    std::optional<QString> formattingSkipReason{};

    bool operator==(const SessionRecord&) const = default;
};

} // namespace pemroy
