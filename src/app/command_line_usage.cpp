/*
 * Turns the program's arguments into the text for a terminal: the first help or version switch
 * found decides between the two texts, and other arguments give no answer. Both texts are UTF-8
 * and end with a newline, so a caller can print them as they are.
 */
#include "app/command_line_usage.h"

#include "app/translate_selection_command.h"
#include "platform/support/app_identity.h"
#include "platform/support/build_configuration.h"

namespace pemroy {

std::optional<QByteArray> CommandLineUsage::answer(const QStringList& arguments) {
    // The first match wins and unknown arguments are skipped: --version -h gives the version, -h
    // --version the help.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return usage();
        }
        if (argument == QLatin1String("--version")) {
            return version();
        }
    }
    return std::nullopt;
}

QByteArray CommandLineUsage::usage() {
    return "Usage: pemroy [" + TranslateSelectionCommand::kOption.toUtf8() +
           " | --help | --version]\n"
           "\n"
           "Dictation for the X11 desktop: runs in the system tray. Starting it again while it\n"
           "runs opens the settings window of the running instance.\n"
           "\n"
           "  " +
           TranslateSelectionCommand::kOption.toUtf8() +
           "  translate the text read from stdin with the running\n"
           "                         instance and print the translation\n"
           "  -h, --help             print this help and exit\n"
           "  --version              print the version and exit\n";
}

QByteArray CommandLineUsage::version() {
    return kApplicationName.toUtf8() + ' ' + BuildConfiguration::applicationVersion().toUtf8() +
           '\n';
}

} // namespace pemroy
