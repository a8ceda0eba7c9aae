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
    // Whether the watch is over: the text seen, the watch given up or stopped.
    bool ended() const { return ended_; }
    // Ends the watch. What the field or window does once the user has answered the failure may
    // be their own doing (a paste by hand), not the application's late insertion.
    void stop();
    // The watch's own: cancelled by stop().
    const CancellationToken& cancellation() const { return cancellation_; }

    // The watch's report.
    void markSeen();
    void markEnded();

signals:
    // The text appeared: the failure's alert is to be withdrawn.
    void textSeen();

private:
    CancellationToken cancellation_;
    bool seen_ = false;
    bool ended_ = false;
};

} // namespace pemroy
