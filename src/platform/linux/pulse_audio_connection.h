#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace pemroy {

// The one connection to a PulseAudio server that the program keeps for its whole life, with
// the event thread that serves it. Every question to the server and every recording stream
// goes over it: connecting costs a socket, an authentication and a thread, which a press of
// the dictation key should not wait for. A connection the server dropped (it was restarted,
// or it never answered in time) is replaced on the next use. Any thread: the context and its
// streams are touched only while holding the lock.
class PulseAudioConnection {
public:
    // Why there is no context to use.
    enum class Failure { none, refused, unreachable };

    // server: a PulseAudio server string ("unix:/path"); empty for the user's default server.
    // timeout bounds every wait for the server. Connects on first use, not here.
    PulseAudioConnection(QByteArray server, std::chrono::milliseconds timeout);
    ~PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;

    // The event loop's lock, held for the scope. Never taken in a callback: the event thread
    // holds it already there.
    class Lock {
    public:
        explicit Lock(PulseAudioConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // With the lock held: the ready context, connected anew when there is none or the last
    // one has failed; null when the server cannot be reached or refuses us (see failure()).
    pa_context* readyContext();
    // With the lock held: why readyContext() last failed, and the server's words for it.
    Failure failure() const { return failure_; }
    QString failureMessage() const { return failureMessage_; }
    // With the lock held: how a failed request is to be read, refused or unreachable.
    Failure requestFailure() const;

    // With the lock held: waits until done() holds, the context fails, another thread drops
    // it or the timeout passes; returns done() (false when the context was dropped). Callbacks
    // that change what done() reads call wake().
    bool waitLocked(const std::function<bool()>& done);
    // With the lock held: waits for a question's answer as waitLocked() does, then lets go of
    // the operation, cancelled so that an answer still to come reaches no caller that gave up
    // on it. False when the question could not be asked (a null operation) or went unanswered.
    bool awaitOperation(pa_operation* operation, const std::function<bool()>& answered);
    // From the event thread: wakes every waitLocked().
    void wake();

private:
    void startLoop();
    void connectContext();
    void dropContext();
    bool contextIsBroken() const;

    const QByteArray server_;
    const std::chrono::milliseconds timeout_;
    pa_threaded_mainloop* loop_ = nullptr;
    // Under the lock.
    pa_context* context_ = nullptr;
    Failure failure_ = Failure::none;
    QString failureMessage_;
};

} // namespace pemroy
