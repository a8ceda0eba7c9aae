#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace pemroy {

// Whether the program that owns an X selection (PRIMARY, CLIPBOARD) answers a request for it
// in time. Qt waits up to 5 s for each answer, on the main thread; a program that hangs holds
// this one as long, request after request. Asked first, on a connection of its own, an owner
// that does not answer within the timeout counts as unreadable, and is not asked again until
// the selection changes hands or the backoff ends.
class X11SelectionOwnerProbe {
public:
    static constexpr std::chrono::milliseconds kAnswerTimeout{300};
    static constexpr std::chrono::milliseconds kUnresponsiveBackoff{3000};

    // selection: the selection's name ("PRIMARY", "CLIPBOARD"); display: empty for $DISPLAY.
    explicit X11SelectionOwnerProbe(QByteArray selection, QByteArray display = {});

    // False only when another program owns the selection and did not answer in time.
    bool ownerAnswers();

private:
    const QByteArray selection_;
    const QByteArray display_;
    // The owner that did not answer, and until when it is not asked again.
    std::optional<std::uint32_t> silentOwner_;
    QDeadlineTimer silentUntil_;
};

} // namespace pemroy
