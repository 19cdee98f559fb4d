// How the viewer turns the decoder's byte texts into what it shows, and its few naming rules.
// Everything here is free of widgets, so tests reach it directly.
#pragma once

#include <QLocale>
#include <QString>
#include <string>

// The bytes of a decoder text as drawn in labels and list lines: 0x80..0xFF as their
// Windows-1252 characters, and every byte that would draw nothing (control characters, zero
// bytes, the soft hyphen and the five bytes Windows-1252 leaves undefined) as a visible
// stand-in, so a line is never cut short or silently shortened. One character per byte.
QString DisplayText(const std::string& Bytes);

// A message box text: file names reach messages in the file system's UTF-8, while texts taken
// from a file are Windows-1252; valid UTF-8 is read as such, anything else as DisplayText.
// Control characters are drawn visibly either way.
QString MessageText(const std::string& Bytes);

// The error box's text: the message with "." appended when its last byte comes after "."
// in character-code order (bytes compared unsigned, so 0x80..0xFF count as after it).
std::string ErrorBoxMessage(const std::string& Message);

// The application's title from the program file's path: the file name without its folder and
// without everything from its first "." on, every character after the first in lower case.
QString ApplicationTitleFrom(const QString& ProgramPath);
// The title of the running program.
QString ApplicationTitle();

// The decimal separator the real format uses under this locale: its decimal point when that is
// one ASCII character, otherwise ".".
char DecimalSeparatorFor(const QLocale& Locale);
