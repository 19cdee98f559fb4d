// How fast the study browser lists a folder without a DICOMDIR: FILES files in SERIES series
// (two patients, two studies each), written into a temp folder of its own from a small sample
// file rewritten with other names, UIDs and numbers, then listed by ListStudies (the headers
// read on one thread, as the window's worker does) once to warm the cache and RUNS times
// timed; then each series' thumbnail, as the worker makes them after the listing; then, when
// DCMTK's dcmmkdir is installed, the same files listed through a DICOMDIR it writes.
//   study_listing SAMPLE [FILES=5000] [SERIES=20] [RUNS=5]
// SAMPLE must be an explicit VR little-endian file holding PatientName, PatientID,
// SOPInstanceUID, StudyInstanceUID, SeriesInstanceUID, SeriesNumber and InstanceNumber at its
// top level (tests/data/ct_128_16bit_explicit_le.dcm: 267 elements, 39 KB).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "viewer/StudyScan.h"

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;
using TClock = std::chrono::steady_clock;

// Prefix and a number (appended: g++ 12 warns falsely about "literal" + std::string).
std::string Text(const char* Prefix, long Number) {
  return std::string(Prefix).append(std::to_string(Number));
}

double Since(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

// Where each element to rewrite lies in the sample: its header's first byte and its end.
struct TPlace {
  std::int64_t Start = 0, End = 0;
  std::string VR;
};

class TRewriter {
 public:
  explicit TRewriter(const std::string& Sample) {
    std::ifstream In(Sample, std::ios::binary);
    FBytes.assign(std::istreambuf_iterator<char>(In), {});
    TDICOMDecoder D;
    D.Open(Sample);
    if (D.Decode() == dkNotDICOM || !D.IsExplicitVR() || !D.IsLittleEndian())
      throw std::runtime_error("the sample must be explicit VR little-endian DICOM");
    for (const auto& [Group, Element] : Tags) {
      const int Index = D.FindElement(Group, Element);
      if (Index < 0) throw std::runtime_error("the sample lacks a tag it must have");
      const TDICOMElement& E = D.Elements[static_cast<std::size_t>(Index)];
      const std::int64_t Value = D.ElementOrigin(Index).ValueOffset;
      FPlaces[Key(Group, Element)] = {Value - 8, Value + E.Length, {E.VR[0], E.VR[1]}};
    }
  }

  // The sample with these values (padded to even lengths) in place of its own.
  TBytes With(const std::map<std::uint32_t, std::string>& Values) const {
    std::vector<std::pair<TPlace, std::pair<std::uint32_t, std::string>>> Edits;
    for (const auto& [K, V] : Values) Edits.push_back({FPlaces.at(K), {K, V}});
    std::sort(Edits.begin(), Edits.end(),
              [](const auto& A, const auto& B) { return A.first.Start < B.first.Start; });
    TBytes Out;
    std::int64_t At = 0;
    for (const auto& [Place, Edit] : Edits) {
      Out.insert(Out.end(), FBytes.begin() + At, FBytes.begin() + Place.Start);
      std::string V = Edit.second;
      if (V.size() % 2) V.push_back(Place.VR == "UI" ? '\0' : ' ');
      const std::uint16_t Group = static_cast<std::uint16_t>(Edit.first >> 16);
      const std::uint16_t Element = static_cast<std::uint16_t>(Edit.first & 0xFFFF);
      for (const int B : {Group & 0xFF, Group >> 8, Element & 0xFF, Element >> 8,
                          static_cast<int>(Place.VR[0]), static_cast<int>(Place.VR[1]),
                          static_cast<int>(V.size() & 0xFF), static_cast<int>(V.size() >> 8)})
        Out.push_back(static_cast<std::uint8_t>(B));
      Out.insert(Out.end(), V.begin(), V.end());
      At = Place.End;
    }
    Out.insert(Out.end(), FBytes.begin() + At, FBytes.end());
    return Out;
  }

  static constexpr std::uint32_t Key(std::uint16_t G, std::uint16_t E) {
    return std::uint32_t{G} << 16 | E;
  }
  static constexpr std::pair<std::uint16_t, std::uint16_t> Tags[] = {
      {0x0008, 0x0018}, {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0020, 0x000D},
      {0x0020, 0x000E}, {0x0020, 0x0011}, {0x0020, 0x0013}};

 private:
  TBytes FBytes;
  std::map<std::uint32_t, TPlace> FPlaces;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: study_listing SAMPLE [FILES] [SERIES] [RUNS]\n");
    return 2;
  }
  const int Files = argc > 2 ? std::atoi(argv[2]) : 5000;
  const int SeriesCount = argc > 3 ? std::atoi(argv[3]) : 20;
  const int Runs = argc > 4 ? std::atoi(argv[4]) : 5;
  if (Files < 1 || SeriesCount < 1 || Runs < 1) return 2;
  RegisterDICOMCodecs();
  const fs::path Folder = fs::temp_directory_path() / Text("study_listing_", getpid());
  try {
    const TRewriter Rewriter(argv[1]);
    // Two patients, two studies each, the series spread over them; each series in a folder of
    // its own, files named in an order unlike their instance numbers.
    const auto Start = TClock::now();
    for (int F = 0; F < Files; ++F) {
      const int Series = F % SeriesCount, Instance = F / SeriesCount + 1;
      const int Study = Series * 4 / SeriesCount, Patient = Study / 2;
      const std::string Root = "1.2.826.0.1.3680043.10.1234";
      const std::map<std::uint32_t, std::string> Values = {
          {TRewriter::Key(0x0008, 0x0018),
           Root + ".3." + std::to_string(Series) + "." + std::to_string(Instance)},
          {TRewriter::Key(0x0010, 0x0010), Text("Bench^Patient", Patient)},
          {TRewriter::Key(0x0010, 0x0020), Text("P", Patient)},
          {TRewriter::Key(0x0020, 0x000D), Root + ".1." + std::to_string(Study)},
          {TRewriter::Key(0x0020, 0x000E), Root + ".2." + std::to_string(Series)},
          {TRewriter::Key(0x0020, 0x0011), std::to_string(Series + 1)},
          {TRewriter::Key(0x0020, 0x0013), std::to_string(Instance)}};
      const TBytes Bytes = Rewriter.With(Values);
      const fs::path Path = Folder / Text("SE", Series) / Text("IM", (Instance * 7919) % 100003);
      fs::create_directories(Path.parent_path());
      std::ofstream(Path, std::ios::binary)
          .write(reinterpret_cast<const char*>(Bytes.data()),
                 static_cast<std::streamsize>(Bytes.size()));
    }
    std::printf("wrote %d files in %d series into %s in %.2f s\n", Files, SeriesCount,
                Folder.c_str(), Since(Start));

    // Warm: the files are in the page cache from being written; one listing more.
    TStudyList List = ListStudies(Folder.string());
    if (List.SeriesCount() != static_cast<std::size_t>(SeriesCount) ||
        List.Tree.ImageCount() != static_cast<std::size_t>(Files))
      throw std::runtime_error("the listing does not hold what was written");
    std::vector<double> Times;
    for (int R = 0; R < Runs; ++R) {
      const auto T = TClock::now();
      List = ListStudies(Folder.string());
      Times.push_back(Since(T));
    }
    std::sort(Times.begin(), Times.end());
    std::printf(
        "listing (warm cache, %d runs): min %.3f s, median %.3f s, max %.3f s "
        "(%.1f us per file)\n",
        Runs, Times.front(), Times[Times.size() / 2], Times.back(),
        1e6 * Times[Times.size() / 2] / Files);

    const auto T = TClock::now();
    int Made = 0;
    for (const TDirSeries* S : List.AllSeries())
      Made += MakeThumbnail(S->Images[S->Images.size() / 2].Path, 64).Width > 0;
    std::printf("thumbnails: %d of %zu series in %.3f s\n", Made, List.SeriesCount(), Since(T));

    // The same files behind a DICOMDIR, as on a CD, when DCMTK's dcmmkdir is there to write
    // one: its records are read instead of the files' headers.
    const std::string Make = "cd '" + Folder.string() + "' && dcmmkdir -q +r +I --invent";
    if (std::system("command -v dcmmkdir > /dev/null") == 0 && std::system(Make.c_str()) == 0) {
      List = ListStudies(Folder.string());
      if (!List.FromDICOMDir || List.Tree.ImageCount() != static_cast<std::size_t>(Files))
        throw std::runtime_error("the DICOMDIR's listing does not hold what was written");
      Times.clear();
      for (int R = 0; R < Runs; ++R) {
        const auto D = TClock::now();
        List = ListStudies(Folder.string());
        Times.push_back(Since(D));
      }
      std::sort(Times.begin(), Times.end());
      std::printf("listing by its DICOMDIR (dcmmkdir's, %d runs): min %.3f s, median %.3f s\n",
                  Runs, Times.front(), Times[Times.size() / 2]);
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "study_listing: %s\n", E.what());
    fs::remove_all(Folder);
    return 1;
  }
  fs::remove_all(Folder);
  return 0;
}
