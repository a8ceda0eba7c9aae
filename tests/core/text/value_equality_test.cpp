/*
 * Fixes what equality means for several value types that hold text. Two texts count as equal when
 * they are canonically equivalent, even though QString itself tells them apart, and the hash has
 * to agree with that. Case, list order, repeated entries, absent values and the other fields tried
 * here still make two values different.
 */
#include "core/audio/audio_input_device.h"
#include "core/processing/cleanup/processed_text.h"
#include "core/processing/cleanup/processing_context.h"
#include "core/stt/transcription_result.h"

#include <QSet>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// "é" as one code point and as "e" with a combining accent: canonically equivalent.
const QString kComposed = QString::fromUtf8("caf\u00e9");
const QString kDecomposed = QString::fromUtf8("cafe\u0301");

TEST(ValueEqualityTest, CanonicallyEquivalentTextsAreEqual) {
    // Were both strings the same, the equalities below would hold for no reason.
    ASSERT_NE(kComposed, kDecomposed); // different code units

    const AudioInputDevice composed{.id = "usb-1", .name = kComposed};
    const AudioInputDevice decomposed{.id = "usb-1", .name = kDecomposed};
    EXPECT_EQ(composed, decomposed);
    // A hash set finds duplicates only among equal hashes, so a mismatch here could leave both
    // devices in the set below.
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    EXPECT_EQ(QSet<AudioInputDevice>({composed, decomposed}).size(), 1);

    const TranscriptionSegment segment{.text = "x", .alternatives = {kComposed, "y"}};
    // The macro would split its arguments at the commas inside the braces, hence the parentheses
    // around the second value.
    EXPECT_EQ(segment, (TranscriptionSegment{.text = "x", .alternatives = {kDecomposed, "y"}}));
    EXPECT_EQ(ProcessedText{.provider = kComposed}, ProcessedText{.provider = kDecomposed});
    EXPECT_EQ(ProcessingContext{.vocabulary = {kComposed}},
              ProcessingContext{.vocabulary = {kDecomposed}});
}

TEST(ValueEqualityTest, OtherDifferencesStillCount) {
    const AudioInputDevice device{.id = "usb-1", .name = "Mic"};
    EXPECT_NE(device, (AudioInputDevice{.id = "usb-1", .name = "mic"})); // case-sensitive
    EXPECT_NE(device, (AudioInputDevice{.id = "usb-1", .name = "Mic", .isSystemDefault = true}));
    // The names are the same, so the hashes can differ only if the id goes into them.
    EXPECT_NE(qHash(device), qHash(AudioInputDevice{.id = "usb-2", .name = "Mic"}));

    // An absent text differs from an empty one; lists compare in order.
    EXPECT_NE(ProcessedText{.provider = ""}, ProcessedText{});
    EXPECT_NE((TranscriptionSegment{.alternatives = {"a", "b"}}),
              (TranscriptionSegment{.alternatives = {"b", "a"}}));
    EXPECT_NE((TranscriptionSegment{.alternatives = {"a"}}),
              (TranscriptionSegment{.alternatives = {"a", "a"}}));
    const TranscriptionSpan span{.text = "a", .characterCount = 1, .confidence = 0.5};
    EXPECT_NE(span, (TranscriptionSpan{.text = "a", .characterCount = 1}));
    EXPECT_NE(ProcessingContext{.locale = Locale("ja-JP")},
              ProcessingContext{.locale = Locale("en-US")});
}

} // namespace
} // namespace pemroy
