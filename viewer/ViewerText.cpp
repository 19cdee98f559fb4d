#include "viewer/ViewerText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "decoder/DICOMDecoder.h"

namespace {

// Windows-1252 at 0x80..0x9F; 0xA0..0xFF equal Latin-1. 0 marks the five undefined bytes.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

constexpr char16_t ReplacementCharacter = 0xFFFD;
// Control codes and zero bytes draw as a middle dot: the Unicode control pictures would say
// which code it was, but common desktop fonts lack them and would draw empty boxes instead.
constexpr char16_t ControlMark = 0x00B7;
constexpr char16_t VisibleHyphen = 0x2010;  // the soft hyphen draws nothing inside a line

// A control code as the mark; other characters unchanged.
char16_t VisibleControl(char16_t C) { return C < 0x20 || C == 0x7F ? ControlMark : C; }

// Characters that draw nothing inside a line: control codes (C1 as well) and the soft hyphen.
char16_t VisibleCharacter(char16_t C) {
  if (C < 0x20 || (C >= 0x7F && C < 0xA0)) return ControlMark;
  return C == 0x00AD ? VisibleHyphen : C;
}

}  // namespace

QString DisplayText(const std::string& Bytes) {
  QString Result;
  Result.reserve(static_cast<qsizetype>(Bytes.size()));
  for (char Byte : Bytes) {
    const auto B = static_cast<unsigned char>(Byte);
    char16_t C;
    if (B < 0x80)
      C = VisibleControl(B);
    else if (B < 0xA0)
      C = Cp1252High[B - 0x80] ? Cp1252High[B - 0x80] : ReplacementCharacter;
    else if (B == 0xAD)
      C = VisibleHyphen;
    else
      C = B;
    Result.append(QChar(C));
  }
  return Result;
}

QString VisibleText(const std::string& Utf8) {
  QString Text = QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
  for (QChar& C : Text) C = QChar(VisibleCharacter(C.unicode()));
  return Text;
}

QString FileText(const std::string& Bytes, const TCharacterSet& Set, std::array<char, 2> VR) {
  if (!Set.Converts()) return DisplayText(Bytes);
  return VisibleText(Set.ToUtf8(Bytes, VR));
}

QString ElementLine(const TDICOMDecoder& Decoder, const std::vector<TDICOMElement>& Elements,
                    const TElementCharacterSets& Sets, int Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Elements.size()) return {};
  const TDICOMElement& E = Elements[static_cast<std::size_t>(Index)];
  const std::string Line = Decoder.ElementToText(E);
  // Most lines hold no text, or text of a file that declares nothing: the bytes as always.
  if (Sets.DataSet().empty() && E.Group != 0xFFFE) return DisplayText(Line);
  const std::vector<TTextSpan> Spans = Sets.TextSpans(Elements, Index);
  if (std::none_of(Spans.begin(), Spans.end(),
                   [](const TTextSpan& S) { return TCharacterSet(S.CharacterSet).Converts(); }))
    return DisplayText(Line);
  return VisibleText(LineToUtf8(Line, Line.size() - ShownValueSize(E), Spans));
}

QString MessageText(const std::string& Bytes) {
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  if (Utf8.hasError()) return DisplayText(Bytes);
  for (QChar& C : Text) C = QChar(VisibleControl(C.unicode()));
  return Text;
}

std::string ErrorBoxMessage(const std::string& Message) {
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

QString ApplicationTitleFrom(const QString& ProgramPath) {
  QString Name = QFileInfo(ProgramPath).fileName();
  const qsizetype Dot = Name.indexOf(u'.');
  if (Dot >= 0) Name.truncate(Dot);
  return Name.left(1) + Name.mid(1).toLower();
}

QString ApplicationTitle() { return ApplicationTitleFrom(QCoreApplication::applicationFilePath()); }

char DecimalSeparatorFor(const QLocale& Locale) {
  const QString Point = Locale.decimalPoint();
  if (Point.size() == 1 && Point.at(0).unicode() < 0x80)
    return static_cast<char>(Point.at(0).unicode());
  return '.';
}
