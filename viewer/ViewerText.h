// How the viewer turns the decoder's byte texts into what it shows, and its few naming rules.
// Everything here is free of widgets, so tests reach it directly.
#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "charset/DICOMCharset.h"

// The bytes of a decoder text as drawn in labels and list lines: 0x80..0xFF as their
// Windows-1252 characters, and every byte that would draw nothing (control characters, zero
// bytes, the soft hyphen and the five bytes Windows-1252 leaves undefined) as a visible
// stand-in, so a line is never cut short or silently shortened. One character per byte.
QString DisplayText(const std::string& Bytes);

// Text of a file as drawn: the value's bytes (of VR) read in the character set Set and drawn
// as DisplayText draws characters, control characters as visible stand-ins. A set that
// converts nothing (the default repertoire, an unknown term) gives DisplayText itself.
QString FileText(const std::string& Bytes, const TCharacterSet& Set,
                 std::array<char, 2> VR = {'L', 'O'});

// Text already in characters (UTF-8 from the character-set library) drawn as DisplayText draws
// bytes: control characters (C0, DEL, C1) as the middle dot, the soft hyphen as a hyphen.
QString VisibleText(const std::string& Utf8);

// The element list's line of record Index of Elements: ElementToText's line, its text values
// read in the set in force for each (Sets, taken when Elements was decoded), every other byte
// as DisplayText shows it. A line with nothing to convert is DisplayText of the line.
QString ElementLine(const TDICOMDecoder& Decoder, const std::vector<TDICOMElement>& Elements,
                    const TElementCharacterSets& Sets, int Index);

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
