// Builds small DICOM byte streams in a test, so a fixture reads like the file it makes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

class ByteBuilder {
 public:
  enum Order { Little, Big };

  ByteBuilder& LittleEndian() {
    FOrder = Little;
    return *this;
  }
  ByteBuilder& BigEndian() {
    FOrder = Big;
    return *this;
  }

  ByteBuilder& Bytes(std::initializer_list<int> List) {
    for (int B : List) FBytes.push_back(static_cast<std::uint8_t>(B));
    return *this;
  }
  ByteBuilder& Bytes(const std::vector<std::uint8_t>& List) {
    for (std::uint8_t B : List) FBytes.push_back(B);
    return *this;
  }
  ByteBuilder& Text(const std::string& S) {
    FBytes.insert(FBytes.end(), S.begin(), S.end());
    return *this;
  }
  ByteBuilder& Zeros(std::size_t Count) {
    FBytes.insert(FBytes.end(), Count, 0);
    return *this;
  }
  ByteBuilder& U16(std::uint32_t V) {
    if (FOrder == Little)
      Bytes({int(V & 0xFF), int((V >> 8) & 0xFF)});
    else
      Bytes({int((V >> 8) & 0xFF), int(V & 0xFF)});
    return *this;
  }
  ByteBuilder& U32(std::uint32_t V) {
    if (FOrder == Little) {
      U16(V & 0xFFFF);
      U16(V >> 16);
    } else {
      U16(V >> 16);
      U16(V & 0xFFFF);
    }
    return *this;
  }
  ByteBuilder& Tag(std::uint16_t Group, std::uint16_t Element) { return U16(Group).U16(Element); }

  // The 128-byte preamble and "DICM".
  ByteBuilder& Preamble() { return Zeros(128).Text("DICM"); }

  // Explicit VR header; OB, OD, OF, OL, OV, OW, SQ, SV, UC, UN, UR, UT and UV take the long form.
  ByteBuilder& ExplicitHeader(std::uint16_t Group, std::uint16_t Element, const std::string& VR,
                              std::uint32_t Length) {
    Tag(Group, Element).Text(VR);
    static const char* Long[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                 "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* L : Long)
      if (VR == L) return U16(0).U32(Length);
    return U16(Length);
  }
  // Explicit VR element with a text value, padded by the caller if wanted.
  ByteBuilder& Explicit(std::uint16_t Group, std::uint16_t Element, const std::string& VR,
                        const std::string& Value) {
    return ExplicitHeader(Group, Element, VR, static_cast<std::uint32_t>(Value.size())).Text(Value);
  }
  ByteBuilder& ExplicitUS(std::uint16_t Group, std::uint16_t Element, std::uint16_t V) {
    return ExplicitHeader(Group, Element, "US", 2).U16(V);
  }
  // Implicit VR header: tag and 32-bit length.
  ByteBuilder& ImplicitHeader(std::uint16_t Group, std::uint16_t Element, std::uint32_t Length) {
    return Tag(Group, Element).U32(Length);
  }
  ByteBuilder& Implicit(std::uint16_t Group, std::uint16_t Element, const std::string& Value) {
    return ImplicitHeader(Group, Element, static_cast<std::uint32_t>(Value.size())).Text(Value);
  }
  ByteBuilder& ImplicitUS(std::uint16_t Group, std::uint16_t Element, std::uint16_t V) {
    return ImplicitHeader(Group, Element, 2).U16(V);
  }
  // Item, item delimiter and sequence delimiter headers (tag and 32-bit length, no VR).
  ByteBuilder& Item(std::uint32_t Length) { return Tag(0xFFFE, 0xE000).U32(Length); }
  ByteBuilder& ItemEnd() { return Tag(0xFFFE, 0xE00D).U32(0); }
  ByteBuilder& SequenceEnd() { return Tag(0xFFFE, 0xE0DD).U32(0); }

  // A Part 10 meta group in explicit VR little-endian naming the transfer syntax Uid
  // (padded with a zero byte to an even length).
  ByteBuilder& Meta(const std::string& Uid) {
    Order Saved = FOrder;
    FOrder = Little;
    std::string V = Uid;
    if (V.size() % 2) V.push_back('\0');
    ExplicitHeader(0x0002, 0x0000, "UL", 4).U32(static_cast<std::uint32_t>(8 + V.size()));
    Explicit(0x0002, 0x0010, "UI", V);
    FOrder = Saved;
    return *this;
  }

  const std::vector<std::uint8_t>& Data() const { return FBytes; }
  std::size_t Size() const { return FBytes.size(); }

  // Writes the bytes to a file in the running test's own temporary folder and returns its path.
  // The folder goes when the test ends (see TFixtureFolders below), so a run leaves nothing.
  std::string WriteFile(const std::string& Name) const;

 private:
  Order FOrder = Little;
  std::vector<std::uint8_t> FBytes;
};

// Fixture files live in <temp>/dicom_tests_<pid>/<suite>.<test>/: one folder per test, removed
// when the test ends, and the process's folder removed when the program ends. Parallel test
// processes never share a folder.
class TFixtureFolders : public testing::EmptyTestEventListener {
 public:
  static std::filesystem::path ProcessFolder() {
    return std::filesystem::temp_directory_path() / ("dicom_tests_" + std::to_string(getpid()));
  }
  static std::string FolderName(const testing::TestInfo& T) {
    std::string Name = std::string(T.test_suite_name()) + "." + T.name();
    for (char& C : Name)
      if (C == '/') C = '_';  // parameterised names carry slashes
    return Name;
  }
  // The running test's folder (the process's folder outside a test), created on demand.
  static std::filesystem::path Current() {
    std::filesystem::path Folder = ProcessFolder();
    if (const testing::TestInfo* T = testing::UnitTest::GetInstance()->current_test_info())
      Folder /= FolderName(*T);
    std::filesystem::create_directories(Folder);
    return Folder;
  }
  void OnTestEnd(const testing::TestInfo& T) override {
    std::error_code Ignored;
    std::filesystem::remove_all(ProcessFolder() / FolderName(T), Ignored);
  }
  void OnTestProgramEnd(const testing::UnitTest&) override {
    std::error_code Ignored;
    std::filesystem::remove_all(ProcessFolder(), Ignored);
  }
};

// Registered once per test program, before main runs.
inline const bool FixtureFoldersRegistered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TFixtureFolders);
  return true;
}();

inline std::string ByteBuilder::WriteFile(const std::string& Name) const {
  const std::string Path = (TFixtureFolders::Current() / Name).string();
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(FBytes.data()),
             static_cast<std::streamsize>(FBytes.size()));
  return Path;
}
