#include "platform/backend_support/paste_audience.h"

#include <gtest/gtest.h>

#include <map>

namespace pemroy {
namespace {

// A desktop's processes: an editor (100) pasted into, with a helper it started (101) and that
// one's own (102); a terminal (400) in front whose shell (401) runs xclip (402) and a clipboard
// manager typed there (403); a clipboard manager (300) started by the session (50), which the
// machine's first process (1) started.
const std::map<qint64, qint64> kParents{{101, 100},
                                        {102, 101},
                                        {401, 400},
                                        {402, 401},
                                        {403, 401},
                                        {300, 50},
                                        {50, 1},
                                        {100, 50},
                                        {400, 50},
                                        // A table that loops, as a stale one may.
                                        {700, 701},
                                        {701, 700}};

std::optional<qint64> parentIn(qint64 processId) {
    const auto found = kParents.find(processId);
    return found != kParents.end() ? std::optional(found->second) : std::nullopt;
}

// The application's own process alone is the application. A program started under the window
// in front, the application's own among them, is served, as a paste by hand there is, but asks
// as the user does; every other program (a manager from behind, a program the application
// started while it is behind) is neither. Unknown processes are no one.
TEST(PasteAudienceTest, TheApplicationAndWhatTheUserRunsInFrontAreServed) {
    struct Case {
        const char* name;
        std::optional<qint64> recipient;
        std::optional<qint64> requestor;
        std::optional<qint64> focused;
        bool application;
        bool served;
    };
    const Case cases[] = {
        {"the application itself", 100, 100, 400, true, true},
        {"the application itself, in front", 100, 100, 100, true, true},
        {"a program the application started, in front", 100, 102, 100, false, true},
        {"a program the application started, behind", 100, 102, 400, false, false},
        {"a manager typed into the terminal pasted into", 400, 403, 400, false, true},
        {"xclip typed into the terminal pasted into", 400, 402, 400, false, true},
        {"xclip in the terminal in front", 100, 402, 400, false, true},
        {"the window in front itself", 100, 400, 400, false, true},
        {"xclip in a terminal behind", 100, 402, 100, false, false},
        {"a clipboard manager behind", 100, 300, 400, false, false},
        {"the session that started both", 100, 50, 400, false, false},
        {"a process whose parent cannot be told", 100, 900, 400, false, false},
        {"a requestor whose process is unknown", 100, std::nullopt, 100, false, false},
        {"process id 0 is unknown", 0, 0, 0, false, false},
        {"no recipient: the window in front alone", std::nullopt, 402, 400, false, true},
        {"no recipient, nothing in front", std::nullopt, 100, std::nullopt, false, false},
        {"the first process in front adopts everyone, and is no window's", 100, 300, 1, false,
         false},
        {"a looping table ends", 100, 700, 400, false, false},
    };
    for (const Case& c : cases) {
        const PasteAudience audience(c.recipient, &parentIn);
        EXPECT_EQ(audience.isApplication(c.requestor), c.application) << c.name;
        EXPECT_EQ(audience.serves(c.requestor, c.focused), c.served) << c.name;
    }
}

TEST(PasteAudienceTest, RecipientIsTheProcessNamedElseTheOneInFront) {
    EXPECT_EQ(PasteAudience::recipientOf(100, 400), 100);
    EXPECT_EQ(PasteAudience::recipientOf(std::nullopt, 400), 400);
    EXPECT_EQ(PasteAudience::recipientOf(0, 400), 400);
    EXPECT_EQ(PasteAudience::recipientOf(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(PasteAudience::recipientOf(-1, std::nullopt), std::nullopt);
}

} // namespace
} // namespace pemroy
