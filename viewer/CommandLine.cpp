/*
 * Fills a QCommandLineParser with the help text, the standard help and version options, and one
 * optional, repeatable file argument. After parsing, it returns those arguments.
 */
#include "viewer/CommandLine.h"

#include <QCoreApplication>

void DescribeCommandLine(QCommandLineParser& Parser) {
  Parser.setApplicationDescription(QStringLiteral(
      "View DICOM and ACR-NEMA files.\n"
      "\n"
      "Given one file, shows it and steps through the other DICOM files of its folder; given\n"
      "several files, steps through those; given a folder, shows the first of its DICOM files.\n"
      "Files are stepped through by series number, instance number, slice location and name.\n"
      "\n"
      "Keys: Ctrl+O open a file; Ctrl+Right / Ctrl+Left next / previous file (around the\n"
      "ends), Home / End first / last file, the mouse wheel over the picture next / previous\n"
      "file (stopping at the ends); Page Down / Page Up next / previous frame.\n"
      "Files and folders may also be dropped on the window."));
  Parser.addHelpOption();
  // Qt takes the version text from QCoreApplication's application version.
  Parser.addVersionOption();
  // The third string only shapes the usage line, and the parser accepts any number of these
  // arguments.
  Parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files or folders to open."),
                               QStringLiteral("[file|folder...]"));
}

// Arguments come back in the order given, and the list is empty when none were given.
QStringList FilesToOpen(const QCommandLineParser& Parser) { return Parser.positionalArguments(); }
