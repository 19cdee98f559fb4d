// Decodes the file named on the command line and prints how many elements it holds, then its
// patient name in UTF-8, read in the file's character set.
#include <cstdio>
#include <exception>

#include "charset/DICOMCharset.h"
#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: consumer FILE\n", stderr);
    return 2;
  }
  RegisterDICOMCodecs();
  try {
    TDICOMDecoder Decoder;
    Decoder.Open(argv[1]);
    if (Decoder.Decode() == dkNotDICOM) {
      std::fputs("it is not DICOM file!\n", stderr);
      return 1;
    }
    const TElementCharacterSets Sets(Decoder);
    std::printf("%d\n%s\n", Decoder.ElementCount(),
                DICOMTextToUtf8(Decoder.PatientName, Sets.DataSet(), {'P', 'N'}).c_str());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s\n", Error.what());
    return 1;
  }
  return 0;
}
