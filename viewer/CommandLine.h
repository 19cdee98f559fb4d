// The viewer's command line: --version, --help, and the files and folders to open.
#pragma once

#include <QCommandLineParser>
#include <QStringList>

// Describes the options and the file arguments to Parser (the program's name, version and
// description included), for --help and for parsing.
void DescribeCommandLine(QCommandLineParser& Parser);

// The files and folders the parsed command line names, in its order: what the window's
// OpenFiles takes.
QStringList FilesToOpen(const QCommandLineParser& Parser);
