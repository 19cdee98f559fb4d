#include "decoder/PictureFacts.h"

#include <string_view>
#include <utility>

#include "decoder/TextConvert.h"

namespace {

bool IsPadding(char C) { return C == ' ' || C == '\0'; }

// The values of a multi-valued text one after another, split at each backslash, without
// copying the text: a hostile file's million values cost no million strings.
class TValues {
 public:
  explicit TValues(const std::vector<std::uint8_t>* Value)
      : FText(Value ? std::string_view(reinterpret_cast<const char*>(Value->data()), Value->size())
                    : std::string_view()),
        FMore(Value != nullptr) {}
  // The next value, or false after the last.
  bool Next(std::string_view& Part) {
    if (!FMore) return false;
    const std::size_t Slash = FText.find('\\');
    Part = FText.substr(0, Slash);
    FMore = Slash != std::string_view::npos;
    if (FMore) FText.remove_prefix(Slash + 1);
    return true;
  }

 private:
  std::string_view FText;
  bool FMore;
};

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && IsPadding(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsPadding(Text.back())) Text.remove_suffix(1);
  return Text;
}

// A decimal string's value; false when it is not a number.
bool Decimal(std::string_view Text, double& Value) {
  Text = Trimmed(Text);
  return !Text.empty() && TryTextToDouble(std::string(Text), Value);
}

// The first value of a decimal string element; false when absent or not a number.
bool FirstDecimal(const std::vector<std::uint8_t>* Value, double& Number) {
  std::string_view First;
  return TValues(Value).Next(First) && Decimal(First, Number);
}

// The first value of a code or text element: padding after it and blanks before it removed.
std::string FirstText(const std::vector<std::uint8_t>* Value) {
  std::string_view First;
  if (!TValues(Value).Next(First)) return {};
  while (!First.empty() && IsPadding(First.back())) First.remove_suffix(1);
  while (!First.empty() && First.front() == ' ') First.remove_prefix(1);
  return std::string(First);
}

}  // namespace

TPictureFacts ReadPictureFacts(TPictureKind Kind, const std::string& Photometric,
                               const TFindValue& Find) {
  TPictureFacts F;
  F.Kind = Kind;
  const bool Grey = Kind == TPictureKind::Grey;
  F.Inverted = Grey && Photometric == "MONOCHROME1";

  double Slope = 1, Intercept = 0;
  const bool HasSlope = FirstDecimal(Find(0x0028, 0x1053), Slope);
  const bool HasIntercept = FirstDecimal(Find(0x0028, 0x1052), Intercept);
  F.Rescaled = Grey && (HasSlope || HasIntercept);
  F.Slope = Slope != 0 ? Slope : 1.0;
  F.Intercept = Intercept;
  if (F.Rescaled) {
    std::string Type = FirstText(Find(0x0028, 0x1054));
    if (Type.empty() && FirstText(Find(0x0008, 0x0060)) == "CT") Type = "HU";
    F.Unit = Type == "US" ? std::string() : Type;
  }

  // The pairs, each with the explanation of the same place; a pair without both numbers, or
  // with a width that is not above 0, is no window and is skipped.
  TValues Centres(Find(0x0028, 0x1050)), Widths(Find(0x0028, 0x1051)),
      Explanations(Find(0x0028, 0x1055));
  std::string_view Centre, Width, Explanation;
  while (F.Windows.size() < TPictureFacts::MaxFileWindows && Centres.Next(Centre) &&
         Widths.Next(Width)) {
    const bool Explained = Explanations.Next(Explanation);
    TFileWindow W;
    if (!Decimal(Centre, W.Center) || !Decimal(Width, W.Width) || !(W.Width > 0)) continue;
    if (Explained) W.Explanation = std::string(Trimmed(Explanation));
    F.Windows.push_back(std::move(W));
  }
  return F;
}
