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

// Long texts take other routes: shared ends cut off, symbol counts, and past a little work on
// the diagonals, columns of 64-row bit vectors (several blocks, a last one only partly used).
// Each must give the full distance's answer right at the limit and one below it.
TEST(EditDistanceTest, LongTextsAgreeWithTheFullDistanceAtTheLimit) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> length(60, 700);
    std::uniform_int_distribution<int> alphabetSize(2, 40);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 300; ++round) {
        const auto alphabet = static_cast<std::uint32_t>(alphabetSize(random));
        std::vector<std::uint32_t> a(static_cast<size_t>(length(random)));
        for (auto& s : a) {
            s = static_cast<std::uint32_t>(random() % alphabet);
        }
        // Mostly a copy with scattered edits, sometimes a text of its own.
        const int editShare = round % 4 == 0 ? 100 : percent(random) / 3;
        std::vector<std::uint32_t> b;
        for (const std::uint32_t s : a) {
            const int roll = percent(random);
            if (roll >= editShare) {
                b.push_back(s);
            } else if (roll % 3 == 0) {
                b.push_back(static_cast<std::uint32_t>(random() % alphabet)); // substituted
            } else if (roll % 3 == 1) {
                b.push_back(s);
                b.push_back(static_cast<std::uint32_t>(random() % alphabet)); // inserted
            }                                                                 // else deleted
        }
        const int distance = editDistance(a, b);
        for (const int limit : {distance - 1, distance, distance / 2, distance + 5}) {
            ASSERT_EQ(editDistanceExceeds(a, b, limit), distance > limit)
                << "round " << round << " lengths " << a.size() << "/" << b.size() << " distance "
                << distance << " limit " << limit;
            ASSERT_EQ(editDistanceExceeds(b, a, limit), distance > limit) << "round " << round;
        }
    }
}

} // namespace
} // namespace pemroy::text
