// Peak memory of one load, in a process of its own, so that one case cannot inflate another.
//   dicom_peak inputs DIR     writes the benchmark's inputs into DIR and lists them:
//                             name, path, file size, rows, columns (tab-separated)
//   dicom_peak ENGINE PATH    loads PATH once with ENGINE (ours, dcmtk, gdcm, floor) and
//                             prints the resident size at start and at its peak, in KiB, and
//                             the time of that first load in a new process, in milliseconds
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "bench/BenchEngines.h"
#include "bench/BenchInputs.h"
#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"

namespace {

long PeakKiB() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dicom_peak inputs DIR | dicom_peak ENGINE PATH\n";
    return 2;
  }
  const std::string What = argv[1], Arg = argv[2];
  try {
    if (What == "inputs") {
      for (const TBenchInput& In : MakeBenchInputs(Arg))
        std::cout << In.Name << '\t' << In.Path << '\t' << In.FileSize << '\t' << In.Rows << '\t'
                  << In.Columns << '\n';
      return 0;
    }
    RegisterDICOMCodecs();
#ifdef DICOM_BENCH_PEERS
    QuietPeers();
    RegisterPeerCodecs();
#endif
    const long Start = PeakKiB();
    const auto Began = std::chrono::steady_clock::now();
    if (What == "ours") {
      TDICOMDecoder Decoder;
      TBitmap Picture;
      LoadOurs(Decoder, Arg, Picture);
#ifdef DICOM_BENCH_PEERS
    } else if (What == "dcmtk") {
      LoadDCMTK(Arg);
    } else if (What == "gdcm") {
      LoadGDCM(Arg);
#endif
    } else if (What == "floor") {
      LoadFloor(Arg);
    } else {
      std::cerr << "dicom_peak: unknown engine " << What << "\n";
      return 2;
    }
    const std::chrono::duration<double, std::milli> Took = std::chrono::steady_clock::now() - Began;
    std::cout << Start << '\t' << PeakKiB() << '\t' << Took.count() << '\n';
  } catch (const std::exception& E) {
    std::cerr << "dicom_peak: " << E.what() << "\n";
    return 1;
  }
  return 0;
}
