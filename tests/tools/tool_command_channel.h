#pragma once

#include <QJsonObject>

#include <functional>

namespace pemroy::test {

// How the helper programs of the desktop tests talk to the test that started them: one JSON
// command per line on stdin, one JSON answer per line on stdout. {"cmd":"quit"}, or the end of
// stdin, ends the program.
class ToolCommandChannel {
public:
    // Writes one answer and flushes it, so the test never waits on a buffer.
    static void reply(const QJsonObject& answer);
    // Reads commands on the event loop, so the program keeps drawing and taking keys meanwhile.
    static void serve(const std::function<void(const QJsonObject&)>& handle);
};

} // namespace pemroy::test
