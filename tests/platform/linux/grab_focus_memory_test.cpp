/*
 * Plays scripted timelines of focus reports and grab events into a GrabFocusMemory, then asks
 * which element the grab holds. Each case starts with a fresh memory, and its steps go in by list
 * order. The times are passed in as arguments, so nothing sleeps and the gaps between events are
 * exact.
 */
#include "platform/linux/grab_focus_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Clock = GrabFocusMemory::Clock;

// Adds nothing to its base: the test tells fields apart by their pointers alone.
class Field : public AccessibilityElement {};

// One report or grab event, at a time in milliseconds from the start.
struct Step {
    enum class Kind { gained, lost, deactivated, grabStarted, grabEnded };
    Kind kind;
    // Has no effect on a gained step, since that call takes no time.
    int at_ms;
    const char* element = ""; // "a" or "b" in application ":1.5", "c" in ":1.9"
};

TEST(GrabFocusMemoryTest, KeepsTheFocusThatTheGrabTookAway) {
    using K = Step::Kind;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int query_ms;
        const char* held; // "" for nothing
    };
    // Pairs of cases bracket the time limits. A loss 10 ms before the grab is put down to it, one
    // 900 ms before is real. A query 400 ms after the release still gets the field, one 600 ms
    // after gets nothing. A loss 50 ms after the release is forgiven, one 900 ms after it is not,
    // even when another grab follows.
    const Case cases[] = {
        {"the field loses the focus to the grab",
         {{K::gained, 0, "a"}, {K::grabStarted, 1000}, {K::lost, 1005, "a"}},
         1500,
         "a"},
        {"the loss is read before the press",
         {{K::gained, 0, "a"}, {K::lost, 990, "a"}, {K::grabStarted, 1000}},
         1100,
         "a"},
        {"a loss long before the press is real",
         {{K::gained, 0, "a"}, {K::lost, 100, "a"}, {K::grabStarted, 1000}},
         1100,
         ""},
        {"the window is deactivated during the grab",
         {{K::gained, 0, "a"}, {K::grabStarted, 1000}, {K::deactivated, 1100, "a"}},
         1200,
         "a"},
        {"the window was deactivated before",
         {{K::gained, 0, "a"}, {K::deactivated, 100, "a"}, {K::grabStarted, 1000}},
         1100,
         ""},
        {"another field or application loses the focus",
         {{K::gained, 0, "a"},
          {K::lost, 100, "b"},
          {K::deactivated, 200, "c"},
          {K::grabStarted, 1000}},
         1100,
         "a"},
        {"another field takes the focus during the grab",
         {{K::gained, 0, "a"}, {K::grabStarted, 1000}, {K::gained, 1100, "b"}},
         1200,
         "b"},
        {"a field focused again after a real loss",
         {{K::gained, 0, "a"}, {K::lost, 100, "a"}, {K::gained, 200, "a"}, {K::grabStarted, 1000}},
         1100,
         "a"},
        {"shortly after the release",
         {{K::gained, 0, "a"}, {K::grabStarted, 1000}, {K::lost, 1005, "a"}, {K::grabEnded, 1200}},
         1600,
         "a"},
        {"the loss is read after the release",
         {{K::gained, 0, "a"}, {K::grabStarted, 1000}, {K::grabEnded, 1050}, {K::lost, 1100, "a"}},
         1200,
         "a"},
        {"long after the release the bus is asked",
         {{K::gained, 0, "a"}, {K::grabStarted, 1000}, {K::grabEnded, 1200}},
         1800,
         ""},
        {"without a grab the bus is asked", {{K::gained, 0, "a"}}, 100, ""},
        {"nothing was focused", {{K::grabStarted, 1000}}, 1100, ""},
        {"a real loss between two grabs",
         {{K::gained, 0, "a"},
          {K::grabStarted, 1000},
          {K::grabEnded, 1100},
          {K::lost, 2000, "a"},
          {K::grabStarted, 3000}},
         3100,
         ""},
    };
    // One base for all cases; only differences between times matter, as each case has its own
    // memory.
    const Clock::time_point start = Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrabFocusMemory memory;
        const auto a = std::make_shared<Field>();
        const auto b = std::make_shared<Field>();
        const auto third = std::make_shared<Field>();
        // Builds the same application, path and pointer for a name each time, so a later loss
        // matches the earlier gain. Any name but "a" and "b" gets the third field, also the empty
        // name of grab steps, whose subject goes unused.
        const auto element = [&](const char* name) {
            const QString id = QString::fromLatin1(name);
            return GrabFocusMemory::Element{id == QStringLiteral("c") ? QStringLiteral(":1.9")
                                                                      : QStringLiteral(":1.5"),
                                            QStringLiteral("/org/a11y/atspi/accessible/") + id,
                                            id == QStringLiteral("a")   ? a
                                            : id == QStringLiteral("b") ? b
                                                                        : third};
        };
        for (const Step& step : c.steps) {
            const Clock::time_point at = start + std::chrono::milliseconds(step.at_ms);
            const GrabFocusMemory::Element subject = element(step.element);
            switch (step.kind) {
            case K::gained:
                memory.gained(subject);
                break;
            case K::lost:
                // A loss names the element by application and path, without its pointer, so losing
                // "b" must leave a remembered "a" alone.
                memory.lost(subject.application, subject.path, at);
                break;
            case K::deactivated:
                // Only the application is given: deactivating ":1.9" must not drop a field of
                // ":1.5".
                memory.windowDeactivated(subject.application, at);
                break;
            case K::grabStarted:
                memory.grabStarted(at);
                break;
            case K::grabEnded:
                memory.grabEnded(at);
                break;
            }
        }
        // Asked once, after all steps, at a time no earlier than the last of them.
        const AccessibilityElementRef held =
            memory.heldByGrab(start + std::chrono::milliseconds(c.query_ms));
        // An empty name means no element is held, so null is expected; otherwise it must be the
        // very object that was reported as gained.
        const AccessibilityElementRef expected = *c.held == '\0' ? nullptr : element(c.held).ref;
        EXPECT_EQ(held, expected);
    }
}

} // namespace
} // namespace pemroy
