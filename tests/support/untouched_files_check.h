#pragma once

#include "support/file_footprint.h"
#include "support/file_writer_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace pemroy::test {

// Fails a test that changed a file outside the tests' own temporary folders and home (the run's,
// RunTemporaryFolder and RunHome): a tool on the PATH or what a link there leads to (CI runs as
// root, where nothing stops a write to them), or the build folder the tests run in. The state is
// taken before each test and compared after it, so the failure names the test. A tool written in
// place only by other programs of the machine meanwhile (a user appending to a script) fails no
// test: its writers are told where the kernel names them (FileWriterWatch, as root); elsewhere
// every such change counts, which the run says once. Where the run is confined
// (WriteConfinement), all of these are read-only and a write fails at the write; only what stays
// writable is watched. (The user's own home is not watched: other sessions of the machine write
// there while the tests run.)
class UntouchedFilesCheck : public testing::EmptyTestEventListener {
public:
    // What a run that could not be confined says first.
    static constexpr char kWatchedOnly[] =
        "The machine is not read-only for this run; files outside its folders are watched";
    // What a run says once where the writers of a watched tool cannot be told.
    static constexpr char kWritersUntold[] =
        "Who writes the watched tools cannot be told here; every change to one counts";

    // The places as this process finds them: its PATH, its program and working folders.
    static FileFootprint::Places placesOfThisRun();

    explicit UntouchedFilesCheck(FileFootprint::Places places);

    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;

private:
    const FileFootprint::Places places_;
    std::optional<FileFootprint> before_;
    std::unique_ptr<FileWriterWatch> writers_;
    bool untoldSaid_ = false;
};

} // namespace pemroy::test
