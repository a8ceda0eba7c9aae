// The program's first instructions: SIGTERM and SIGHUP are held back before anything that takes
// time, then the program itself is loaded (Qt, ICU, the recogniser: a tenth of a second and
// more on a busy machine) from the module beside this file, and run.

#include "platform/linux/held_termination_signals.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// The file of the program's module, beside this executable (wherever it was copied to).
std::string programModule() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return PEMROY_PROGRAM_MODULE;
    }
    const std::string executable(path, std::size_t(length));
    return executable.substr(0, executable.rfind('/') + 1) + PEMROY_PROGRAM_MODULE;
}

} // namespace

int main(int argc, char* argv[]) {
    pemroy::HeldTerminationSignals::holdBack();
    const std::string module = programModule();
    void* const program = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (program == nullptr) {
        std::fprintf(stderr, "Pemroy cannot load its program: %s\n", dlerror());
        return 1;
    }
    using Run = int (*)(int, char**);
    const auto run = reinterpret_cast<Run>(dlsym(program, "pemroyRun"));
    if (run == nullptr) {
        std::fprintf(stderr, "Pemroy's program %s cannot be run: %s\n", module.c_str(), dlerror());
        return 1;
    }
    return run(argc, argv);
}
