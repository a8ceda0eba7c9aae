// The program's first instructions: SIGTERM, SIGHUP and SIGINT are held back before anything
// that takes time, then the program itself is loaded (Qt, ICU, the recogniser: a tenth of a
// second and more on a busy machine) from the module beside this file, and run. Until they are
// held back the signals' default ends the process: this file needs the C library alone, so
// that the dynamic loader has nothing else to load before main() (the C++ library and those it
// brings would double that time).

#include "platform/linux/held_termination_signals.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kModuleName[] = PEMROY_PROGRAM_MODULE;

// The file of the program's module, beside this executable (wherever it was copied to), into
// `path`; the module's name alone when the executable's folder cannot be told.
void findProgramModule(char (&path)[PATH_MAX]) {
    ssize_t folder = readlink("/proc/self/exe", path, sizeof path - 1);
    while (folder > 0 && path[folder - 1] != '/') {
        --folder;
    }
    if (folder <= 0 || std::size_t(folder) + sizeof kModuleName > sizeof path) {
        folder = 0;
    }
    std::memcpy(path + folder, kModuleName, sizeof kModuleName);
}

} // namespace

int main(int argc, char* argv[]) {
    pemroy::HeldTerminationSignals::holdBack();
    char module[PATH_MAX];
    findProgramModule(module);
    void* const program = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (program == nullptr) {
        std::fprintf(stderr, "Pemroy cannot load its program: %s\n", dlerror());
        return 1;
    }
    using Run = int (*)(int, char**);
    const auto run = reinterpret_cast<Run>(dlsym(program, "pemroyRun"));
    if (run == nullptr) {
        std::fprintf(stderr, "Pemroy's program %s cannot be run: %s\n", module, dlerror());
        return 1;
    }
    return run(argc, argv);
}
