#pragma once

#include "support/private_desktop_fixture.h"
#include "support/private_window_manager.h"

#include <QString>

#include <memory>
#include <optional>

namespace pemroy::test {

// A test on a private desktop with a window manager, where a click on a window activates it as
// on a user's desktop (a browser takes a click as focus only then), and the test client
// started on it. Skipped where the desktop or the manager does not start, failed under CI.
class WindowManagedDesktopFixture : public PrivateDesktopFixture {
protected:
    void SetUp() override {
        PrivateDesktopFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        windowManager.emplace(desktop);
        if (!windowManager->running()) {
            PEMROY_SKIP_UNLESS_CI()
                << "openbox did not start (scripts/bootstrap --tests installs it)";
        }
        client = desktop.start(QStringLiteral("client"));
        ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    }

    std::optional<PrivateWindowManager> windowManager;
    std::unique_ptr<DesktopTool> client;
};

} // namespace pemroy::test
