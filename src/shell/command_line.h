#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the program: `dipbench [FILE]` starts the
// window and opens FILE; --help and --version answer and end the program;
// an unknown option is an error.
struct CommandLineRequest {
    enum class Kind { kRun, kShowHelp, kShowVersion, kError };

    Kind kind = Kind::kRun;
    // kRun: the file to open, made absolute; empty when none was named.
    // Only the first file counts; further ones are ignored.
    QString file;
    // kShowHelp, kShowVersion: what goes to the standard output;
    // kError: the message for the standard error.
    QString text;
};

// The exit status for a command line the program does not understand.
inline constexpr int kCommandLineErrorStatus = 2;

// Reads `arguments`, the program's name first. Help and version win over
// any error, so they can be answered before the GUI (which removes its own
// options such as -platform from the list) has started.
CommandLineRequest ParseCommandLine(const QStringList& arguments);
