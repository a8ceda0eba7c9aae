#include "platform/linux/x11_client_process.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// A window's host is this one when it names this host in any case, with its domain or without
// (toolkits write either form); a program of another host is never taken for one of this host's,
// whether either name has a dot or not (`ssh -X` gives a short name).
TEST(X11ClientProcessTest, AWindowsMachineIsThisHostOnlyWhenItNamesIt) {
    struct Case {
        const char* machine;
        const char* host;
        bool same;
    };
    const Case cases[] = {
        {"vm", "vm", true},
        {"VM", "vm", true},
        {"vm.example.org", "vm", true},
        {"vm", "vm.example.org", true},
        {"vm.example.org", "VM.Example.org", true},
        {"otherhost", "vm", false},
        {"otherhost", "vm.example.org", false},
        {"otherhost.example.org", "vm", false},
        {"otherhost.example.org", "vm.example.org", false},
        {"vm.example.org", "vm.other.org", false},
        {"vmx", "vm", false},
        {".example.org", "vm", false},
        {"otherhost", "", false},
        {"", "vm", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x11MachineIsHost(QByteArray(c.machine), QByteArray(c.host)), c.same)
            << c.machine << " on " << c.host;
    }
    // A name written with its terminating zero counted in.
    EXPECT_TRUE(x11MachineIsHost(QByteArray("vm\0", 3), QByteArrayLiteral("vm")));
    EXPECT_FALSE(x11MachineIsHost(QByteArray("otherhost\0", 10), QByteArrayLiteral("vm")));
}

} // namespace
} // namespace pemroy
