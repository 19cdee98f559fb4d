/*
 * Writes the benchmark's DICOM inputs byte by byte and returns TBenchInput records that describe
 * them. TWriter appends tags, headers and values in one encoding (explicit or implicit VR, little-
 * or big-endian) to a vector it does not own. WriteMeta starts each file, the Write helpers add
 * study, patient, image attributes and synthetic pixels, and the File functions put these
 * together. Compressed inputs are first written uncompressed as a source, converted by an external
 * command run through std::system, and the source is then removed whatever the outcome.
 */
#include "bench/BenchInputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

// In ImageFile, ImplicitLE alone turns explicit VR off and ExplicitBE alone turns big-endian on;
// every other syntax is written explicit little-endian.
constexpr const char* ImplicitLE = "1.2.840.10008.1.2";
constexpr const char* ExplicitLE = "1.2.840.10008.1.2.1";
constexpr const char* ExplicitBE = "1.2.840.10008.1.2.2";
// Used both as the media storage SOP class in the meta group and as the SOP class in the dataset.
constexpr const char* SecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";

// Appends data elements in one transfer syntax.
class TWriter {
 public:
  // FOut is a reference: the vector must outlive the writer, and several writers may append to one
  // vector.
  TWriter(std::vector<std::uint8_t>& Out, bool Explicit, bool Little)
      : FOut(Out), FExplicit(Explicit), FLittle(Little) {}

  void U16(std::uint32_t V) {
    // Only V's low 16 bits are written, e.g. 0x0028 becomes 28 00 little-endian and 00 28
    // big-endian.
    const auto Lo = static_cast<std::uint8_t>(V & 0xFF), Hi = static_cast<std::uint8_t>(V >> 8);
    FOut.push_back(FLittle ? Lo : Hi);
    FOut.push_back(FLittle ? Hi : Lo);
  }
  // The halves swap as well as the bytes, so 0x00010002 is 02 00 01 00 little-endian and 00 01 00
  // 02 big-endian.
  void U32(std::uint32_t V) {
    if (FLittle) {
      U16(V & 0xFFFF);
      U16(V >> 16);
    } else {
      U16(V >> 16);
      U16(V & 0xFFFF);
    }
  }
  void Tag(std::uint16_t Group, std::uint16_t Element) {
    U16(Group);
    U16(Element);
  }
  void Header(std::uint16_t Group, std::uint16_t Element, const char* VR, std::uint32_t Length) {
    Tag(Group, Element);
    // Implicit VR writes no VR bytes, and the length always takes four bytes.
    if (!FExplicit) return U32(Length);
    FOut.push_back(static_cast<std::uint8_t>(VR[0]));
    FOut.push_back(static_cast<std::uint8_t>(VR[1]));
    const std::string V(VR, 2);
    // These VRs take two zero reserved bytes and a four-byte length; all others take a two-byte
    // length.
    if (V == "OB" || V == "OW" || V == "SQ" || V == "UN" || V == "UT") {
      U16(0);
      U32(Length);
    } else {
      U16(Length);
    }
  }
  // A text value, padded to an even length (UIDs with a zero byte, the rest with a blank).
  void Text(std::uint16_t Group, std::uint16_t Element, const char* VR, std::string Value) {
    // E.g. MONOCHROME2 has 11 characters and gets a blank to make 12; SecondaryCapture has 25 and
    // gets a zero byte to make 26.
    if (Value.size() % 2) Value.push_back(std::string(VR, 2) == "UI" ? '\0' : ' ');
    Header(Group, Element, VR, static_cast<std::uint32_t>(Value.size()));
    FOut.insert(FOut.end(), Value.begin(), Value.end());
  }
  void US(std::uint16_t Group, std::uint16_t Element, std::uint16_t Value) {
    Header(Group, Element, "US", 2);
    U16(Value);
  }
  // 0xFFFFFFFF gives an item of undefined length, which must then be closed by ItemEnd.
  void Item(std::uint32_t Length) {
    Tag(0xFFFE, 0xE000);
    U32(Length);
  }
  void ItemEnd() {
    Tag(0xFFFE, 0xE00D);
    U32(0);
  }
  // Closes a sequence written with the undefined length 0xFFFFFFFF.
  void SequenceEnd() {
    Tag(0xFFFE, 0xE0DD);
    U32(0);
  }
  std::vector<std::uint8_t>& Out() { return FOut; }

 private:
  std::vector<std::uint8_t>& FOut;
  bool FExplicit, FLittle;
};

// The preamble, "DICM" and the meta group (always explicit VR little-endian).
void WriteMeta(std::vector<std::uint8_t>& Out, const std::string& Syntax) {
  // assign drops anything already in Out, then the 128 zero bytes of the preamble and DICM follow.
  Out.assign(128, 0);
  Out.insert(Out.end(), {'D', 'I', 'C', 'M'});
  // The group is built in its own buffer because (0002,0000), which comes first, must hold its
  // byte count.
  std::vector<std::uint8_t> Group;
  TWriter M(Group, true, true);
  M.Header(0x0002, 0x0001, "OB", 2);
  // The two value bytes of (0002,0001), 00 then 01.
  Group.insert(Group.end(), {0, 1});
  M.Text(0x0002, 0x0002, "UI", SecondaryCapture);
  M.Text(0x0002, 0x0003, "UI", "1.2.826.0.1.3680043.2.1143.1.1");
  M.Text(0x0002, 0x0010, "UI", Syntax);
  M.Text(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.2.1143.1");
  TWriter W(Out, true, true);
  W.Header(0x0002, 0x0000, "UL", 4);
  W.U32(static_cast<std::uint32_t>(Group.size()));
  Out.insert(Out.end(), Group.begin(), Group.end());
}

// The attributes every peer needs to show a grey image of 16 (or 8) bits, of one frame or more.
void WriteImageModule(TWriter& W, std::int32_t Rows, std::int32_t Columns, std::uint16_t Bits = 16,
                      std::int32_t Frames = 1, std::uint16_t Stored = 0) {
  // Stored 0 means all the allocated bits; High Bit is Stored - 1, so 16 gives 15 and 12 stored
  // gives 11.
  if (Stored == 0) Stored = Bits;
  W.US(0x0028, 0x0002, 1);
  W.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
  // Number of Frames is written only when there is more than one frame.
  if (Frames > 1) W.Text(0x0028, 0x0008, "IS", std::to_string(Frames));
  W.US(0x0028, 0x0010, static_cast<std::uint16_t>(Rows));
  W.US(0x0028, 0x0011, static_cast<std::uint16_t>(Columns));
  W.US(0x0028, 0x0100, Bits);
  W.US(0x0028, 0x0101, Stored);
  W.US(0x0028, 0x0102, static_cast<std::uint16_t>(Stored - 1));
  // Pixel Representation 0: the samples are unsigned.
  W.US(0x0028, 0x0103, 0);
}

// 12-bit samples with structure and noise, as from a CT or MR scanner (8-bit: their top 8
// bits); each frame's disc a little further to the right and its noise its own.
void WritePixelData(TWriter& W, std::int32_t Rows, std::int32_t Columns, std::uint16_t Bits = 16,
                    std::int32_t Frames = 1) {
  // E.g. 512 x 512 x 2 x 1 = 524288 bytes; 4096 x 4096 x 2 = 33554432, still within the 32-bit
  // length.
  const std::uint32_t Bytes = static_cast<std::uint32_t>(Rows) * Columns * (Bits / 8) * Frames;
  W.Header(0x7FE0, 0x0010, Bits == 8 ? "OB" : "OW", Bytes);
  // A xorshift generator with a fixed seed, so every run writes the same bytes; its state runs on
  // across frames, so each frame's noise differs.
  std::uint32_t State = 2463534242u;
  for (std::int32_t F = 0; F < Frames; ++F)
    for (std::int32_t Y = 0; Y < Rows; ++Y)
      for (std::int32_t X = 0; X < Columns; ++X) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        // The disc's centre moves one column right per frame and comes back after 32 frames.
        const std::int32_t Dx = X - Columns / 2 - F % 32, Dy = Y - Rows / 2;
        const bool Inside =
            std::int64_t{Dx} * Dx + std::int64_t{Dy} * Dy < std::int64_t{Columns} * Columns / 5;
        // Inside the disc a diagonal ramp 1000..2999 that shifts with the frame; outside it a flat
        // 20.
        const std::uint32_t Base = Inside ? 1000 + (X + Y + 7 * F) % 2000 : 20;
        // The noise adds 0..1023, so a sample is at most 2999 + 1023 = 4022 and the 0xFFF mask
        // never changes one.
        const std::uint32_t Sample = (Base + (State & 0x3FF)) & 0xFFF;
        // 8-bit samples keep the top 8 of the 12 bits, e.g. 4022 >> 4 = 251.
        if (Bits == 8)
          W.Out().push_back(static_cast<std::uint8_t>(Sample >> 4));
        else
          W.U16(Sample);
      }
}

void WriteStudy(TWriter& W) {
  W.Text(0x0008, 0x0016, "UI", SecondaryCapture);
  W.Text(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1143.1.1");
  W.Text(0x0008, 0x0020, "DA", "20240101");
  W.Text(0x0008, 0x0030, "TM", "120000");
  W.Text(0x0008, 0x0060, "CS", "OT");
  W.Text(0x0008, 0x0080, "LO", "Benchmark Hospital");
}

// Also writes the study and series instance UIDs and the instance number every input shares.
void WritePatient(TWriter& W) {
  W.Text(0x0010, 0x0010, "PN", "Bench^Input");
  W.Text(0x0010, 0x0020, "LO", "BENCH0001");
  W.Text(0x0010, 0x0040, "CS", "O");
  W.Text(0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.2.1143.1.2");
  W.Text(0x0020, 0x000E, "UI", "1.2.826.0.1.3680043.2.1143.1.3");
  W.Text(0x0020, 0x0013, "IS", "1");
}

// A colour picture with structure and noise, as from an ultrasound or a camera: smooth colour
// gradients and a disc, in the photometric's own components, R G B (or Y Cb Cr) per pixel or one
// plane per component; of several frames, the disc a little further right in each and the noise
// its own.
void WriteColourPixelData(TWriter& W, std::int32_t Rows, std::int32_t Columns, bool Planar,
                          std::int32_t Frames = 1) {
  const std::int64_t Count = std::int64_t{Rows} * Columns;
  // The length covers every frame: three bytes per pixel.
  W.Header(0x7FE0, 0x0010, "OB", static_cast<std::uint32_t>(3 * Count * Frames));
  std::vector<std::uint8_t>& Out = W.Out();
  std::uint32_t State = 2463534242u;
  for (std::int32_t F = 0; F < Frames; ++F) {
    // Each frame is sized by one resize, so its pixels can be written by index in planar or
    // interleaved order.
    const std::size_t Start = Out.size();
    Out.resize(Start + static_cast<std::size_t>(3 * Count));
    for (std::int32_t Y = 0; Y < Rows; ++Y)
      for (std::int32_t X = 0; X < Columns; ++X) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        // Here the disc moves two columns per frame and comes back after 64 frames.
        const std::int32_t Dx = X - Columns / 2 - 2 * (F % 64), Dy = Y - Rows / 2;
        const bool Inside =
            std::int64_t{Dx} * Dx + std::int64_t{Dy} * Dy < std::int64_t{Columns} * Columns / 5;
        const std::uint32_t Noise = State & 0x1F;
        // The second and third components are vertical and horizontal gradients with noise, masked
        // to a byte.
        const std::uint32_t C[3] = {(Inside ? 128 + X % 100 : 16) + Noise,
                                    (Y * 255 / Rows + Noise) & 0xFF,
                                    (X * 255 / Columns + (Noise >> 1)) & 0xFF};
        const std::int64_t P = std::int64_t{Y} * Columns + X;
        // Planar puts component K's plane at K * Count, interleaved puts pixel P's three bytes at
        // 3P; for 4096 x 4096 the second plane starts at byte 16777216.
        for (int K = 0; K < 3; ++K)
          Out[Start + static_cast<std::size_t>(Planar ? K * Count + P : 3 * P + K)] =
              static_cast<std::uint8_t>(C[K]);
      }
  }
}

// Always one frame of three 8-bit components; Planar sets Planar Configuration to 1.
std::vector<std::uint8_t> ColourFile(const char* Photometric, bool Planar, std::int32_t Rows,
                                     std::int32_t Columns) {
  std::vector<std::uint8_t> Out;
  // Reserves the samples plus room for the header elements, so the pixel writes do not reallocate.
  Out.reserve(static_cast<std::size_t>(Rows) * Columns * 3 + 1024);
  WriteMeta(Out, ExplicitLE);
  TWriter W(Out, true, true);
  WriteStudy(W);
  WritePatient(W);
  W.US(0x0028, 0x0002, 3);
  W.Text(0x0028, 0x0004, "CS", Photometric);
  W.US(0x0028, 0x0006, Planar ? 1 : 0);
  W.US(0x0028, 0x0010, static_cast<std::uint16_t>(Rows));
  W.US(0x0028, 0x0011, static_cast<std::uint16_t>(Columns));
  W.US(0x0028, 0x0100, 8);
  W.US(0x0028, 0x0101, 8);
  W.US(0x0028, 0x0102, 7);
  W.US(0x0028, 0x0103, 0);
  WriteColourPixelData(W, Rows, Columns, Planar);
  return Out;
}

std::vector<std::uint8_t> ImageFile(const std::string& Syntax, std::int32_t Rows,
                                    std::int32_t Columns, std::uint16_t Bits = 16,
                                    std::int32_t Frames = 1, std::uint16_t Stored = 0) {
  std::vector<std::uint8_t> Out;
  Out.reserve(static_cast<std::size_t>(Rows) * Columns * (Bits / 8) * Frames + 1024);
  WriteMeta(Out, Syntax);
  // The meta group is always explicit little-endian; only the dataset after it follows Syntax.
  TWriter W(Out, Syntax != ImplicitLE, Syntax != ExplicitBE);
  WriteStudy(W);
  WritePatient(W);
  WriteImageModule(W, Rows, Columns, Bits, Frames, Stored);
  WritePixelData(W, Rows, Columns, Bits, Frames);
  return Out;
}

// Implicit VR little-endian: a standard sequence of defined-length items, then private blocks
// of small elements, each block with one sequence of undefined length (undefined-length items)
// and one of defined length, then a small image.
std::vector<std::uint8_t> ElementsFile(std::int64_t& SmallElements) {
  // 40 blocks of 250 UL elements give the 10,000 counted in SmallElements.
  constexpr int Blocks = 40, PerBlock = 250;  // 10,000 small elements
  std::vector<std::uint8_t> Out;
  WriteMeta(Out, ImplicitLE);
  TWriter W(Out, false, true);
  WriteStudy(W);
  // (0008,1140) Referenced Image Sequence: 8 items of two UIDs each.
  std::vector<std::uint8_t> Item;
  TWriter I(Item, false, true);
  I.Text(0x0008, 0x1150, "UI", SecondaryCapture);
  I.Text(0x0008, 0x1155, "UI", "1.2.826.0.1.3680043.2.1143.1.9");
  // Each defined-length item adds its 8-byte tag and length to its content, hence 8 * (8 +
  // Item.size()).
  W.Header(0x0008, 0x1140, "SQ", static_cast<std::uint32_t>(8 * (8 + Item.size())));
  for (int K = 0; K < 8; ++K) {
    W.Item(static_cast<std::uint32_t>(Item.size()));
    Out.insert(Out.end(), Item.begin(), Item.end());
  }
  WritePatient(W);
  WriteImageModule(W, 64, 64);
  SmallElements = 0;
  for (int B = 0; B < Blocks; ++B) {
    // One odd group per block, 0x0029 up to 0x0077; (gggg,0010) reserves the block for creator
    // BENCH, and its elements run from 0x1000.
    const auto Group = static_cast<std::uint16_t>(0x0029 + 2 * B);
    W.Text(Group, 0x0010, "LO", "BENCH");
    for (int E = 0; E < PerBlock; ++E) {
      W.Header(Group, static_cast<std::uint16_t>(0x1000 + E), "UL", 4);
      // Each element's value is its running index, 0 to 9999.
      W.U32(static_cast<std::uint32_t>(B * PerBlock + E));
      ++SmallElements;
    }
    // A private sequence of undefined length with two undefined-length items.
    W.Header(Group, 0x10FE, "SQ", 0xFFFFFFFF);
    for (int K = 0; K < 2; ++K) {
      W.Item(0xFFFFFFFF);
      W.Text(0x0008, 0x1150, "UI", SecondaryCapture);
      W.Text(0x0008, 0x1155, "UI", "1.2.826.0.1.3680043.2.1143.1.9");
      W.ItemEnd();
    }
    W.SequenceEnd();
    // A private sequence of defined length with one defined-length item.
    W.Header(Group, 0x10FF, "SQ", static_cast<std::uint32_t>(8 + Item.size()));
    W.Item(static_cast<std::uint32_t>(Item.size()));
    Out.insert(Out.end(), Item.begin(), Item.end());
  }
  // The pixel data comes last, after every private block, as a 64 x 64 16-bit image.
  WritePixelData(W, 64, 64);
  return Out;
}

// fclose runs even after a short write, and either failure throws.
void WriteFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F) throw std::runtime_error("cannot write " + Path);
  const bool Ok = std::fwrite(Bytes.data(), 1, Bytes.size(), F) == Bytes.size();
  if (std::fclose(F) != 0 || !Ok) throw std::runtime_error("cannot write " + Path);
}

}  // namespace

// SampleBytes counts two bytes per sample, as every image written here is 16-bit.
std::vector<TBenchInput> MakeBenchInputs(const std::string& Dir) {
  std::vector<TBenchInput> Inputs;
  auto Add = [&](const std::string& Name, const std::vector<std::uint8_t>& Bytes, std::int32_t Rows,
                 std::int32_t Columns, std::int64_t Small) {
    const std::string Path = Dir + "/" + Name + ".dcm";
    WriteFile(Path, Bytes);
    Inputs.push_back({Name, Path, static_cast<std::int64_t>(Bytes.size()), Rows, Columns, Small,
                      std::int64_t{Rows} * Columns * 2, 1, ""});
  };
  Add("mr512_explicit_le", ImageFile(ExplicitLE, 512, 512), 512, 512, 0);
  Add("mr512_implicit_le", ImageFile(ImplicitLE, 512, 512), 512, 512, 0);
  Add("mr512_explicit_be", ImageFile(ExplicitBE, 512, 512), 512, 512, 0);
  Add("ct4096_explicit_le", ImageFile(ExplicitLE, 4096, 4096), 4096, 4096, 0);
  std::int64_t Small = 0;
  // ElementsFile counts the small elements while writing them, so Small matches the file written.
  const std::vector<std::uint8_t> Elements = ElementsFile(Small);
  Add("elements10k_implicit_le", Elements, 64, 64, Small);
  return Inputs;
}

std::vector<TBenchInput> MakeColourBenchInputs(const std::string& Dir) {
  std::vector<TBenchInput> Inputs;
  auto Add = [&](const std::string& Name, const char* Photometric, bool Planar) {
    constexpr std::int32_t Size = 4096;
    const std::vector<std::uint8_t> Bytes = ColourFile(Photometric, Planar, Size, Size);
    const std::string Path = Dir + "/" + Name + ".dcm";
    WriteFile(Path, Bytes);
    // SampleBytes is three bytes per pixel: 4096 x 4096 x 3 = 50331648.
    Inputs.push_back({Name, Path, static_cast<std::int64_t>(Bytes.size()), Size, Size, 0,
                      std::int64_t{Size} * Size * 3, 1, ""});
  };
  Add("rgb4096_explicit_le", "RGB", false);
  Add("rgb4096_planar_explicit_le", "RGB", true);
  Add("ybr4096_explicit_le", "YBR_FULL", false);
  return Inputs;
}

std::vector<TBenchInput> MakeCompressedBenchInputs(const std::string& Dir) {
  std::vector<TBenchInput> Inputs;
  // Name, the source's rows, columns, bits and frames, the command (SOURCE and TARGET stand for
  // the two files) and the transfer syntax it writes.
  struct TRecipe {
    const char* Name;
    std::int32_t Rows, Columns;
    std::uint16_t Bits;
    std::int32_t Frames;
    const char* Command;
    const char* Syntax;
    // A Stored below Bits writes fewer stored bits than allocated, as in the 12-of-16 recipes.
    std::uint16_t Stored = 0;  // 0: all the bits
  };
  static constexpr TRecipe Recipes[] = {
      {"mr512_jpeg_lossless", 512, 512, 16, 1, "dcmcjpeg +e1", "1.2.840.10008.1.2.4.70"},
      {"mr512_jpeg_baseline8", 512, 512, 8, 1, "dcmcjpeg +eb", "1.2.840.10008.1.2.4.50"},
      {"mr512_jpegls", 512, 512, 16, 1, "dcmcjpls +el", "1.2.840.10008.1.2.4.80"},
      {"mr512_j2k", 512, 512, 16, 1, "gdcmconv --j2k", "1.2.840.10008.1.2.4.90"},
      {"mr512_rle", 512, 512, 16, 1, "dcmcrle", "1.2.840.10008.1.2.5"},
      {"mr256x100_jpeg_lossless", 256, 256, 16, 100, "dcmcjpeg +e1", "1.2.840.10008.1.2.4.70"},
      // The 12-bit samples as 12 stored of 16, JPEG extended (process 4, 12-bit DCT).
      {"mr512_jpeg_extended12", 512, 512, 16, 1, "dcmcjpeg +ee", "1.2.840.10008.1.2.4.51", 12},
      {"ct2048_jpeg_extended12", 2048, 2048, 16, 1, "dcmcjpeg +ee", "1.2.840.10008.1.2.4.51", 12},
  };
  // For each recipe: write the source, run the command with all output discarded, and keep the
  // target only when the command exits 0 and the target exists.
  for (const TRecipe& R : Recipes) {
    const std::string Source = Dir + "/" + R.Name + "_source.dcm";
    const std::string Target = Dir + "/" + R.Name + ".dcm";
    WriteFile(Source, ImageFile(ExplicitLE, R.Rows, R.Columns, R.Bits, R.Frames, R.Stored));
    const std::string Command =
        std::string(R.Command) + " '" + Source + "' '" + Target + "' > /dev/null 2>&1";
    std::error_code Error;
    const bool Made = std::system(Command.c_str()) == 0 && std::filesystem::exists(Target, Error);
    // The source is removed whether or not the conversion worked; errors from exists and remove
    // land in Error and are ignored.
    std::filesystem::remove(Source, Error);
    if (!Made) {
      std::cerr << "dicom_bench: left out " << R.Name << ": `" << R.Command
                << "` failed or is not installed (Debian: dcmtk, libgdcm-tools)\n";
      // A failed recipe is left out of Inputs, so the list can be shorter than Recipes or empty.
      continue;
    }
    // FileSize is the compressed file's size, while SampleBytes is the decoded size, e.g. 256 x
    // 256 x 2 x 100 = 13107200 for the 100-frame input.
    const auto Size = static_cast<std::int64_t>(std::filesystem::file_size(Target));
    Inputs.push_back({R.Name, Target, Size, R.Rows, R.Columns, 0,
                      std::int64_t{R.Rows} * R.Columns * (R.Bits / 8) * R.Frames, R.Frames,
                      R.Syntax});
  }
  return Inputs;
}

TBenchInput MakeCineBenchInput(const std::string& Dir) {
  constexpr std::int32_t Size = 512, Frames = 60;
  std::vector<std::uint8_t> Out;
  // Reserves room for all 60 frames of interleaved RGB plus the header elements.
  Out.reserve(static_cast<std::size_t>(Size) * Size * 3 * Frames + 1024);
  WriteMeta(Out, ExplicitLE);
  TWriter W(Out, true, true);
  W.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.3.1");  // ultrasound multi-frame
  W.Text(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1143.1.4");
  W.Text(0x0008, 0x0060, "CS", "US");
  W.Text(0x0018, 0x1063, "DS", "33.3333");  // 30 frames a second
  WritePatient(W);
  W.US(0x0028, 0x0002, 3);
  W.Text(0x0028, 0x0004, "CS", "RGB");
  W.US(0x0028, 0x0006, 0);
  W.Text(0x0028, 0x0008, "IS", std::to_string(Frames));
  W.US(0x0028, 0x0010, Size);
  W.US(0x0028, 0x0011, Size);
  W.US(0x0028, 0x0100, 8);
  W.US(0x0028, 0x0101, 8);
  W.US(0x0028, 0x0102, 7);
  W.US(0x0028, 0x0103, 0);
  // All 60 frames, interleaved, each with the disc moved two columns and its own noise.
  WriteColourPixelData(W, Size, Size, false, Frames);
  const std::string Source = Dir + "/us512x60_source.dcm", Target = Dir + "/us512x60_jpeg.dcm";
  WriteFile(Source, Out);
  const std::string Command = "dcmcjpeg +eb '" + Source + "' '" + Target + "' > /dev/null 2>&1";
  std::error_code Error;
  const bool Made = std::system(Command.c_str()) == 0 && std::filesystem::exists(Target, Error);
  std::filesystem::remove(Source, Error);
  // On failure a default TBenchInput is returned, and its empty Path marks the failure.
  if (!Made) return {};
  return {"us512x60_jpeg",
          Target,
          static_cast<std::int64_t>(std::filesystem::file_size(Target)),
          Size,
          Size,
          0,
          std::int64_t{Size} * Size * 3 * Frames,
          Frames,
          "1.2.840.10008.1.2.4.50"};
}

std::string MakeBenchFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, so Template names the created folder
  // afterwards.
  std::string Template = (std::filesystem::temp_directory_path() / "dicom_bench_XXXXXX").string();
  if (!::mkdtemp(Template.data())) throw std::runtime_error("cannot make a temp folder");
  return Template;
}

void RemoveBenchFolder(const std::string& Dir) {
  // Errors are ignored, so removal never throws and cannot change the program's exit code.
  std::error_code Ignored;
  std::filesystem::remove_all(Dir, Ignored);
}
