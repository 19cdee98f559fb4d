// A DICOMDIR's directory records (the index at the root of a patient CD, DVD or USB stick) read
// as a tree: patient -> study -> series -> image, each image naming its file by a Referenced File
// ID relative to the DICOMDIR's folder. The records are items of the Directory Record Sequence
// (0004,1220), linked by byte offsets that count from the file's first byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TDICOMDecoder;

// Texts are kept as the record stores them (bytes, without the blanks and zero bytes that pad a
// value), with the character set they are written in: the record's own Specific Character Set
// (0008,0005), else the DICOMDIR's. Turning them into characters is left to the reader.
struct TDirImage {
  std::string CharacterSet;
  std::string RecordType;           // (0004,1430): IMAGE, RT DOSE
  std::vector<std::string> FileID;  // (0004,1500)'s components; empty: the record names no file
  std::int32_t InstanceNumber = 0;  // (0020,0013); 0 when absent or not a number
  std::string SOPClassUID;          // (0004,1510)
  std::string SOPInstanceUID;       // (0004,1511)
  std::string TransferSyntaxUID;    // (0004,1512)
  std::string Path;                 // the file found for FileID (ResolveDICOMDirFiles); empty: none
};

struct TDirSeries {
  std::string CharacterSet;
  std::string Modality;           // (0008,0060)
  std::int32_t SeriesNumber = 0;  // (0020,0011); 0 when absent or not a number
  std::string SeriesDescription;  // (0008,103E)
  std::string SeriesInstanceUID;  // (0020,000E)
  std::vector<TDirImage> Images;
};

struct TDirStudy {
  std::string CharacterSet;
  std::string StudyDate;         // (0008,0020)
  std::string StudyTime;         // (0008,0030)
  std::string StudyDescription;  // (0008,1030)
  std::string StudyID;           // (0020,0010)
  std::string AccessionNumber;   // (0008,0050)
  std::string StudyInstanceUID;  // (0020,000D)
  std::vector<TDirSeries> Series;
};

struct TDirPatient {
  std::string CharacterSet;
  std::string PatientName;  // (0010,0010)
  std::string PatientID;    // (0010,0020)
  std::vector<TDirStudy> Studies;
};

// How the tree was put together.
enum class TDirOrder : std::uint8_t {
  Offsets,      // following the records' offsets from the root's first record
  RecordOrder,  // the offsets were absent or led to no image: the records in file order
};

struct TDICOMDir {
  std::string FileSetID;     // (0004,1130)
  std::string CharacterSet;  // the DICOMDIR's own (0008,0005)
  std::vector<TDirPatient> Patients;
  TDirOrder Order = TDirOrder::Offsets;
  int RecordCount = 0;     // directory records in the file
  int BrokenOffsets = 0;   // offsets that pointed to no record, back into a branch, or too deep
  int SkippedRecords = 0;  // records of other kinds, inactive ones, and those under them

  std::size_t ImageCount() const;
};

// Reads the tree from a decoded DICOMDIR. Only the decoder's element list is read: an offset is
// taken as a key to a record of the sequence, never as a place to read from, so a broken one
// ends its branch and nothing outside the file is touched. A decoder holding no directory
// records gives an empty tree.
TDICOMDir ReadDICOMDir(const TDICOMDecoder& Decoder);

// Opens and decodes Path, reads its records and finds their files next to it
// (ResolveDICOMDirFiles). Raises what Open and Decode raise.
TDICOMDir ReadDICOMDirFile(const std::string& Path);

// Fills each image's Path: its FileID's components below Folder, each matched exactly when a
// file or folder of that name exists, else ignoring the case of letters and an ISO 9660
// version suffix (";1") or trailing "." on either side. Components that would leave the folder
// ("", ".", "..", or holding a '/') match nothing.
void ResolveDICOMDirFiles(TDICOMDir& Dir, const std::string& Folder);

// A name as the matching above compares it: ASCII letters in upper case, without a version
// suffix (";" and digits) and then without trailing dots.
std::string FileIDKey(const std::string& Name);

// The DICOMDIR file in Folder (named so in any case, with or without a version suffix), or empty.
std::string FindDICOMDirIn(const std::string& Folder);

// True when Path's file name is DICOMDIR in any case, with or without a version suffix.
bool IsDICOMDirName(const std::string& Path);

// Finds names below a folder as ResolveDICOMDirFiles does, listing each folder once.
class TFileIDResolver {
 public:
  explicit TFileIDResolver(std::string Folder) : FFolder(std::move(Folder)) {}
  // The path of FileID below the folder (a regular file), or empty.
  std::string Find(const std::vector<std::string>& FileID);

 private:
  struct TListing {
    std::map<std::string, std::string> Exact;  // name -> name
    std::map<std::string, std::string> Keyed;  // FileIDKey(name) -> the smallest such name
  };
  const TListing& Listing(const std::string& Folder);
  std::string FFolder;
  std::map<std::string, TListing> FListings;
};
