#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace pemroy {

// `pemroy --help` and `pemroy --version`: answered before anything else happens (no display is
// needed, no running instance is asked and none is started), printed on stdout with exit
// status 0.
class CommandLineUsage {
public:
    // What to print when the arguments (without the program's name) ask for the usage or the
    // version; none otherwise.
    static std::optional<QByteArray> answer(const QStringList& arguments);
    // The text of --help.
    static QByteArray usage();
    // The text of --version.
    static QByteArray version();
};

} // namespace pemroy
