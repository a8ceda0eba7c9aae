#pragma once

#include "core/mention/mention_file_preview_loader.h"
#include "core/mention/mention_palette_model.h"
#include "core/mention/mention_palette_panel.h"

namespace pemroy::test {

// The palette's window as a test sees it: a flag and the two signals; commit() plays the user
// picking a file.
class FakeMentionPalettePanel : public MentionPalettePanel {
public:
    explicit FakeMentionPalettePanel(const Localizer& localizer) : model_(localizer, loader_) {}
    MentionPaletteModel& model() override { return model_; }
    void present() override { visible_ = true; }
    bool isVisible() const override { return visible_; }
    void cancel() override {
        if (visible_) {
            visible_ = false;
            emit cancelled();
        }
    }
    void dismiss() override { visible_ = false; }
    void commit(const FileMention& mention) {
        visible_ = false;
        emit committed(mention);
    }

private:
    MentionFilePreviewLoader loader_;
    MentionPaletteModel model_;
    bool visible_ = false;
};

} // namespace pemroy::test
