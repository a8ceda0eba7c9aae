#pragma once

#include "platform/support/async/cancellation_token.h"

#include <QObject>

namespace pemroy {

// A text insertion reported as failed while the field or window it went to is still watched for
// a while: a slow application may show the text after the verdict. Shared by the failure and
// the watch. Main thread only.
class InsertionFollowUp : public QObject {
    Q_OBJECT
public:
    // Whether the text was seen after all; the user's clipboard is back then.
    bool seen() const { return seen_; }
    // Whether the user answered there the question the application asked about the text (a
    // terminal's "paste this?"), which the failure's alert told them to answer.
    bool answered() const { return answered_; }
    // Whether the watch is over: the text seen, the question answered, the watch given up or
    // stopped.
    bool ended() const { return ended_; }
    // Ends the watch. What the field or window does once the user has answered the failure may
    // be their own doing (a paste by hand), not the application's late insertion.
    void stop();
    // The watch's own: cancelled by stop().
    const CancellationToken& cancellation() const { return cancellation_; }

    // The watch's report.
    void markSeen();
    void markAnswered();
    void markEnded();

signals:
    // The failure's alert is to be withdrawn: the text appeared, or the question it told of was
    // answered.
    void alertWithdrawn();

private:
    CancellationToken cancellation_;
    bool seen_ = false;
    bool answered_ = false;
    bool ended_ = false;
};

} // namespace pemroy
