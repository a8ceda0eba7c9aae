/*
 * Checks that UUID text is read only in the hyphenated 8-4-4-4-12 form, in either letter case, and
 * is written in upper case.
 */
#include "core/coding/uuid_text.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(UuidTextTest, ReadsOnlyTheStandardForm) {
    const QUuid expected = QUuid::fromString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff");
    struct Case {
        const char* name;
        const char* text;
        std::optional<QUuid> uuid;
    };
    // The all-zero text is well formed, so it must give a present optional holding the null QUuid,
    // which differs from the nullopt of refused text. The braced form is refused here although
    // QUuid::fromString itself accepts it.
    const std::vector<Case> cases = {
        {"upper case", "6F9619FF-8B86-D011-B42D-00C04FC964FF", expected},
        {"lower case", "6f9619ff-8b86-d011-b42d-00c04fc964ff", expected},
        {"all zero", "00000000-0000-0000-0000-000000000000", QUuid()},
        {"braces", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", std::nullopt},
        {"no hyphens", "6F9619FF8B86D011B42D00C04FC964FF", std::nullopt},
        {"hyphen misplaced", "6F9619F-F8B86-D011-B42D-00C04FC964FF", std::nullopt},
        {"not hexadecimal", "6G9619FF-8B86-D011-B42D-00C04FC964FF", std::nullopt},
        {"too short", "6F9619FF-8B86-D011-B42D-00C04FC964F", std::nullopt},
        {"surrounding space", " 6F9619FF-8B86-D011-B42D-00C04FC964FF", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uuidFromText(QString::fromLatin1(c.text)), c.uuid) << c.name;
    }
    // The value was parsed from lower-case text, so the upper case comes from uuidText.
    EXPECT_EQ(uuidText(expected), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

} // namespace
} // namespace pemroy
