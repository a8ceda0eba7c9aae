/*
 * Checks a blocking alert from within: the timer is armed first, then the alert's own event loop
 * fires it, so the callback can read and answer the box before the call returns. Each case
 * compares the returned number and the texts seen on screen with the content passed in.
 */
#include "app/modal_alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pemroy {
namespace {

// Answers the modal alert once it is up, the way the user would.
void answerWhenShown(const std::function<void(QMessageBox&)>& answer) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box != nullptr && box->isVisible()) {
                // Deferred, because the timer is still emitting the timeout that runs this lambda.
                poll->deleteLater();
                answer(*box);
                return;
            }
        }
    });
    poll->start(5);
}

TEST(ModalAlertTest, ShowsTheTextsAndButtonsInOrderAndAnswersWithTheChosenOne) {
    const ModalAlert::Content content{
        QStringLiteral("Pasting failed"),
        QStringLiteral("The text is on the clipboard."),
        {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Close")}};
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        int expected;
    };
    // The second button, at index 1, is expected as 1001; rejecting the box expects 1002, the next
    // number up, as for Close at index 2.
    const std::vector<Case> cases = {
        {"the second button", [](QMessageBox& box) { box.buttons().at(1)->click(); }, 1001},
        {"closed without choosing", [](QMessageBox& box) { box.reject(); }, 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shownButtons;
        QString shownTitle;
        QString shownText;
        // Capturing locals by reference relies on the run below blocking until the box is
        // answered.
        answerWhenShown([&](QMessageBox& box) {
            shownTitle = box.text();
            shownText = box.informativeText();
            for (QAbstractButton* button : box.buttons()) {
                shownButtons.append(button->text());
            }
            // Comes last, since answering closes the box.
            c.answer(box);
        });
        EXPECT_EQ(ModalAlert::run(content), c.expected);
        EXPECT_EQ(shownTitle, content.title);
        EXPECT_EQ(shownText, content.informativeText);
        EXPECT_EQ(shownButtons, content.buttons);
    }
}

} // namespace
} // namespace pemroy
