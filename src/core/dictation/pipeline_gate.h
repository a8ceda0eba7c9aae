#pragma once

#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace pemroy {

// The one check between the stages of a transcription pipeline: is this pipeline still the
// current one (its generation still active, its coordinator still alive) and not cancelled by
// a newer stop. A stale pipeline drops whatever its stage produced or threw and simply
// returns; it never touches state, panel or clipboard again.
class PipelineGate {
public:
    using IsCurrent = std::function<bool()>;
    // What a current pipeline does with a stage's failure.
    using FailureHandler = std::function<void(std::exception_ptr)>;

    PipelineGate(IsCurrent isCurrent, CancellationToken cancellation)
        : isCurrent_(std::move(isCurrent)), cancellation_(std::move(cancellation)) {}

    bool isOpen() const { return isCurrent_() && !cancellation_.isCancelled(); }
    const CancellationToken& cancellation() const { return cancellation_; }

    // Awaits one stage, then checks the gate: the stage's output while the pipeline is still
    // current, else nothing. A current pipeline's failure goes to `onFailure` and gives
    // nothing as well.
    template <typename T>
    QCoro::Task<std::optional<T>> pass(QCoro::Task<T> stage, FailureHandler onFailure) const {
        std::optional<T> output;
        std::exception_ptr failure;
        try {
            output = co_await std::move(stage);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isOpen()) {
            co_return std::nullopt;
        }
        if (failure) {
            onFailure(failure);
            co_return std::nullopt;
        }
        co_return output;
    }

private:
    IsCurrent isCurrent_;
    CancellationToken cancellation_;
};

} // namespace pemroy
