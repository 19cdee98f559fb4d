// Decodes arbitrary bytes as a DICOMDIR and reads its directory records as a tree, as the
// viewer does with a patient CD's index: records of any kind and any offsets (pointing
// backwards, into themselves, into the middle of an item, past the end). The sound outcomes
// are a tree whose every image is a record of its own, read the same way twice, after a decode
// that completed or ended in one of the core's own errors (the records listed before it are
// still read). Anything else (a crash, a sanitizer report, a hang, another exception, a broken
// invariant) aborts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoder/DICOMDecoder.h"
#include "decoder/DICOMDir.h"
#include "fuzz/MemoryFile.h"

namespace {

void Check(bool Condition, const char* What) { FuzzCheck(Condition, "fuzz_dicomdir", What); }

// The tree as one text, to compare two readings.
std::string Outline(const TDICOMDir& Dir) {
  std::string Out = Dir.FileSetID + "|" + Dir.CharacterSet + "|";
  for (const TDirPatient& P : Dir.Patients) {
    Out.append("P").append(P.PatientName).append("|").append(P.PatientID).append("|");
    for (const TDirStudy& S : P.Studies) {
      Out.append("S").append(S.StudyInstanceUID).append("|").append(S.StudyDescription);
      for (const TDirSeries& Se : S.Series) {
        Out.append("E").append(std::to_string(Se.SeriesNumber)).append(Se.Modality);
        for (const TDirImage& I : Se.Images) {
          Out.append("I").append(I.RecordType).append(std::to_string(I.InstanceNumber));
          for (const std::string& Part : I.FileID) Out.append("\\").append(Part);
        }
      }
    }
  }
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TMemoryFile File("fuzz_dicomdir");
  File.Write(Data, Size);
  TDICOMDecoder D;
  try {
    D.Open(File.Path());
    if (D.Decode() == dkNotDICOM) return 0;
  } catch (const EDICOMError&) {
    // Cut short: the records listed before the error are read all the same.
  } catch (const std::bad_alloc&) {
    return 0;  // EOutOfMemory: a picture over the limits
  }
  const TDICOMDir Dir = ReadDICOMDir(D);
  const int Items = static_cast<int>(D.SequenceItems(0x0004, 0x1220).size());
  Check(Dir.RecordCount <= Items, "no more records than items");
  // Every image is a record of its own, entered once; every level made for records that lack
  // one above them is made for one record at most.
  Check(Dir.ImageCount() <= static_cast<std::size_t>(Dir.RecordCount), "an image per record");
  std::size_t Nodes = Dir.Patients.size();
  for (const TDirPatient& P : Dir.Patients) {
    Nodes += P.Studies.size();
    for (const TDirStudy& S : P.Studies) Nodes += S.Series.size();
  }
  Check(Nodes <= 3 * static_cast<std::size_t>(Dir.RecordCount), "levels made for records");
  Check(Dir.BrokenOffsets >= 0 && Dir.SkippedRecords >= 0, "counts");
  Check(Outline(ReadDICOMDir(D)) == Outline(Dir), "the same tree twice");
  for (const TDirPatient& P : Dir.Patients)
    for (const TDirStudy& S : P.Studies)
      for (const TDirSeries& Se : S.Series)
        for (const TDirImage& I : Se.Images) {
          Check(I.Path.empty(), "no file is looked for");
          for (const std::string& Part : I.FileID)
            Check(FileIDKey(Part).size() <= Part.size(), "a key is never longer than its name");
        }
  return 0;
}
