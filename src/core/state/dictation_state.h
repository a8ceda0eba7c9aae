#pragma once

#include "core/coding/raw_value_table.h"

#include <QList>

namespace pemroy {

// Where one dictation stands, from the hotkey press to the inserted text.
enum class DictationState {
    idle,
    requestingPermission,
    ready,
    recording,
    mentionSelecting,
    encoding,
    transcribing,
    processing,
    pasting,
    completed,
    failed,
};

inline constexpr RawValueTable<DictationState, 11> kDictationStateRawValues{{
    {DictationState::idle, "idle"},
    {DictationState::requestingPermission, "requestingPermission"},
    {DictationState::ready, "ready"},
    {DictationState::recording, "recording"},
    {DictationState::mentionSelecting, "mentionSelecting"},
    {DictationState::encoding, "encoding"},
    {DictationState::transcribing, "transcribing"},
    {DictationState::processing, "processing"},
    {DictationState::pasting, "pasting"},
    {DictationState::completed, "completed"},
    {DictationState::failed, "failed"},
}};

inline QString toRaw(DictationState value) {
    return rawValueIn(kDictationStateRawValues, value);
}
inline std::optional<DictationState> dictationStateFromRaw(QStringView raw) {
    return valueForRawIn(kDictationStateRawValues, raw);
}
inline size_t qHash(DictationState value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}
QList<DictationState> allDictationStates();

// From encoding to pasting: the recording has ended and its text is being made.
inline bool isProcessingStage(DictationState state) {
    return state == DictationState::encoding || state == DictationState::transcribing ||
           state == DictationState::processing || state == DictationState::pasting;
}
// From recording to pasting: a dictation is under way and shows itself in the recorder panel.
inline bool dictationUsesPanel(DictationState state) {
    return state == DictationState::recording || state == DictationState::mentionSelecting ||
           isProcessingStage(state);
}
// From the permission request to pasting: a dictation is under way, and the translation
// composer waits for it to end.
inline bool isDictationUnderWay(DictationState state) {
    return state == DictationState::requestingPermission || dictationUsesPanel(state);
}

} // namespace pemroy
