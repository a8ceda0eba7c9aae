#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

// The file choices of the vocabulary settings: the program shows file dialogs, tests answer
// with paths of their own. An unset choice counts as cancelled.
struct VocabularyPickers {
    // A desktop entry file of the application to add a list for.
    std::function<std::optional<QString>()> chooseApplication;
    // Where to write the vocabulary file: the dialog's title and the proposed file name.
    std::function<std::optional<QString>(const QString& title, const QString& proposedName)>
        chooseExportFile;
    // The vocabulary file to read: the dialog's title.
    std::function<std::optional<QString>(const QString& title)> chooseImportFile;
};

} // namespace pemroy
