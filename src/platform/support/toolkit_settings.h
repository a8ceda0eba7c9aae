#pragma once

#include <QString>

namespace pemroy {

// Qt's own dialogs remember things for the user (the file dialog: the folders last visited and
// the places it was used in) in a settings file of Qt's, QtProject.conf, which would sit beside
// the user's settings, readable by everyone the umask lets read it. The program's dialogs keep
// it in the program's own folder instead, the user's alone like every other file there.
class ToolkitSettings {
public:
    ToolkitSettings() = delete;

    // From now on Qt keeps its settings in `folder` (which exists): the file is made private
    // (created empty when missing; Qt keeps a file's rights when it rewrites it).
    static void keepIn(const QString& folder);
    // Where Qt keeps them once keepIn(folder) has been called.
    static QString filePathIn(const QString& folder);
};

} // namespace pemroy
