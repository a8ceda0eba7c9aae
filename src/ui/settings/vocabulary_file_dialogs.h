#pragma once

#include "core/settings/vocabulary_pickers.h"

#include <QStringList>

class QWidget;

namespace pemroy {

// The file dialogs behind the vocabulary settings' choices, modal over `parent`: the
// application picker opens in the applications folders and shows desktop entries only, the
// vocabulary file dialogs show JSON files.
class VocabularyFileDialogs {
public:
    VocabularyFileDialogs() = delete;

    static VocabularyPickers pickers(QWidget* parent, const QStringList& applicationDirectories);
};

} // namespace pemroy
