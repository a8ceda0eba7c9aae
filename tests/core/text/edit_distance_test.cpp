#include "core/text/edit_distance.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pemroy::text {
namespace {

std::vector<std::uint32_t> symbols(const char* text) {
    std::vector<std::uint32_t> result;
    for (const char* c = text; *c != '\0'; ++c) {
        result.push_back(static_cast<std::uint32_t>(*c));
    }
    return result;
}

TEST(EditDistanceTest, KnownDistances) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"", "", 0},         {"abc", "", 3},      {"", "ab", 2}, {"kitten", "sitting", 3},
        {"flaw", "lawn", 2}, {"same", "same", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editDistance(symbols(c.a), symbols(c.b)), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(editDistance(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " / " << c.b;
        EXPECT_FALSE(editDistanceExceeds(symbols(c.a), symbols(c.b), c.expected))
            << c.a << " / " << c.b;
        EXPECT_EQ(editDistanceExceeds(symbols(c.a), symbols(c.b), c.expected - 1), true)
            << c.a << " / " << c.b;
    }
}

// The bounded test must agree with the full distance everywhere, including the edges of the
// table, tiny alphabets (long matching runs) and maxima beyond the lengths.
TEST(EditDistanceTest, BoundedTestAgreesWithTheFullDistance) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> alphabet(0, 2);
    std::uniform_int_distribution<int> maximum(-1, 14);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint32_t> a(static_cast<size_t>(length(random)));
        std::vector<std::uint32_t> b(static_cast<size_t>(length(random)));
        for (auto& s : a) {
            s = static_cast<std::uint32_t>(alphabet(random));
        }
        for (auto& s : b) {
            s = static_cast<std::uint32_t>(alphabet(random));
        }
        const int limit = maximum(random);
        const int distance = editDistance(a, b);
        ASSERT_EQ(editDistanceExceeds(a, b, limit), distance > limit)
            << "round " << round << " distance " << distance << " limit " << limit;
    }
}

} // namespace
} // namespace pemroy::text
