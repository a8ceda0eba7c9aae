#pragma once

#include "core/errors/insertion_follow_up.h"
#include "core/output/field_snapshot.h"
#include "core/output/paste_verdict.h"
#include "core/output/pasteboard_snapshot.h"
#include "platform/interface/paste_target_watch.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/window_watch.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pemroy {

// What goes on after an insertion was reported as failed while the text may still go in: a
// field read until it shows the text; a window that could not be seen looked at until it can be
// compared with its picture from before the paste again; or the application's late request for
// the pasted text (a busy application, or one that asked the user first). When the text goes in
// after all, the user's clipboard comes back and the failure's follow-up says so, which
// withdraws its alert. Otherwise the text stays where it was left for the user.
//
// The watch owns what it uses: its own copy of the verdict, the snapshot, the text and the
// follow-up; it refers only to the platform's services (pasteboards, accessibility, the pause),
// which outlive every insertion, so it may outlive the inserter that started it. It runs on by
// itself until the text is seen, its limit passes, another insertion takes the pasteboard, or
// the follow-up is stopped (its every pause ends at once then). Main thread only.
class InsertionWatch {
public:
    // A pasteboard the text was left on for the user besides the one it was pasted from, with
    // what it held before.
    struct AlsoLeft {
        Pasteboard* board = nullptr;
        PasteboardSnapshot userContents;
    };

    // What a failure leaves behind to be watched.
    struct Watched {
        // The field where the text may yet appear; none: the application's request tells.
        std::optional<FieldSnapshot> field;
        // The user's contents of `board` before the text was put there.
        PasteboardSnapshot userClipboard;
        // The pasteboard the text was pasted from and that comes back.
        Pasteboard* board = nullptr;
        // The application the text was pasted into, where the desktop tells of it.
        std::shared_ptr<PasteTargetWatch> target;
        // Where no field is read: the window the text was pasted into, whose verdict could not
        // see whether it went in.
        std::shared_ptr<WindowWatch> window;
    };

    // clipboard: the pasteboard whose turns tell that another insertion has begun. alsoLeft:
    // given back with the watched board when the text goes in.
    static void start(Pasteboard& clipboard, Pasteboard& primarySelection, PasteVerdict verdict,
                      Watched watched, std::vector<AlsoLeft> alsoLeft, QString text,
                      std::shared_ptr<InsertionFollowUp> followUp);

private:
    InsertionWatch(Pasteboard& clipboard, Pasteboard& primarySelection, PasteVerdict verdict,
                   Watched watched, std::vector<AlsoLeft> alsoLeft, QString text,
                   std::shared_ptr<InsertionFollowUp> followUp);
    // Holds the watch for as long as it runs.
    static QCoro::Task<void> run(std::shared_ptr<InsertionWatch> self);
    QCoro::Task<void> watch();
    void giveClipboardBack(qint64 elapsedMs);
    // Puts the user's contents back on a pasteboard that still holds the text; true when it did.
    bool giveBack(Pasteboard& board, const PasteboardSnapshot& userContents);

    Pasteboard& clipboard_;
    Pasteboard& primarySelection_;
    const PasteVerdict verdict_;
    Watched watched_;
    const std::vector<AlsoLeft> alsoLeft_;
    const QString text_;
    const std::shared_ptr<InsertionFollowUp> followUp_;
};

} // namespace pemroy
