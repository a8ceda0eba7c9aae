#pragma once

#include "platform/interface/speech_recognition_result.h"
#include "platform/support/async/async_queue.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace pemroy {

// The results of one recogniser on their way to the coroutine that awaits them, with the
// error that ended them where one did. Copies are handles to the same queue; results may be
// pushed from any thread (see AsyncQueue).
class SpeechResultQueue {
public:
    void push(SpeechRecognitionResult result) const;
    // next() throws the error once the results pushed before it are taken.
    void pushError(std::exception_ptr error) const;
    // No more results will come.
    void finish() const;

    // The next result; none once the results have ended. Throws the error that ended them.
    QCoro::Task<std::optional<SpeechRecognitionResult>> next() const;

private:
    struct Item {
        std::optional<SpeechRecognitionResult> result;
        std::exception_ptr error;
    };

    // Holds its own handle, so the queue outlives a recogniser destroyed while it waits.
    static QCoro::Task<std::optional<SpeechRecognitionResult>> nextOf(AsyncQueue<Item> items);

    AsyncQueue<Item> items_;
};

} // namespace pemroy
