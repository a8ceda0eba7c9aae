#pragma once

namespace pemroy {

// The file-mention flow of the running recording: whether the "@" key may open the file
// palette, and later the palette itself with the segments and file references it collects.
// The palette does not exist yet, so the key is never offered during a recording and there
// is nothing to hand to the pipeline.
class MentionFlow {
public:
    bool isAvailable() const { return available_; }
    // Ends whatever the flow holds; a recording's start, its stop and any failure reset it.
    void reset() { available_ = false; }

private:
    bool available_ = false;
};

} // namespace pemroy
