#pragma once

#include "support/file_footprint.h"

#include <gtest/gtest.h>

#include <optional>

namespace pemroy::test {

// Fails a test that changed a file outside the tests' own temporary folders and home (the run's,
// RunTemporaryFolder and RunHome): a tool on the PATH or what a link there leads to (CI runs as
// root, where nothing stops a write to them), or the build folder the tests run in. The state is
// taken before each test and compared after it, so the failure names the test. Where the run is
// confined (WriteConfinement), all of these are read-only and a write fails at the write; only
// what stays writable is watched. (The user's own home is not watched: other sessions of the
// machine write there while the tests run.)
class UntouchedFilesCheck : public testing::EmptyTestEventListener {
public:
    // What a run that could not be confined says first.
    static constexpr char kWatchedOnly[] =
        "The machine is not read-only for this run; files outside its folders are watched";

    // The places as this process finds them: its PATH, its program and working folders.
    static FileFootprint::Places placesOfThisRun();

    explicit UntouchedFilesCheck(FileFootprint::Places places);

    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;

private:
    const FileFootprint::Places places_;
    std::optional<FileFootprint> before_;
};

} // namespace pemroy::test
