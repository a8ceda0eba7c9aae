#pragma once

#include "support/file_footprint.h"

#include <gtest/gtest.h>

#include <optional>

namespace pemroy::test {

// Fails a test that changed a file outside the tests' own temporary folders: a tool on the
// PATH or what a link there leads to (CI runs as root, where nothing stops a write to them), the
// build folder the tests run in, or the names in the user's home and its standard folders. The
// state is taken before each test and compared after it, so the failure names the test.
class UntouchedFilesCheck : public testing::EmptyTestEventListener {
public:
    // The places as this process finds them: its PATH, its working and program folders, and the
    // user's home (`home`: the run has one of its own).
    static FileFootprint::Places placesOfThisRun(const QString& home);

    explicit UntouchedFilesCheck(FileFootprint::Places places);

    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;

private:
    const FileFootprint::Places places_;
    std::optional<FileFootprint> before_;
};

} // namespace pemroy::test
