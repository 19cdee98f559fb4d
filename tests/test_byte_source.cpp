// The byte sources behind the parser: the file stream and bytes in memory answer the same
// script of seeks and reads alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "decoder/DICOMErrors.h"
#include "decoder/FileStream.h"
#include "tests/ByteBuilder.h"

namespace {

// 20,000 bytes: more than the file stream's first fill, so reads cross its buffer.
const std::vector<std::uint8_t>& Data() {
  // Each byte is I*31 + I/257 cut to 8 bits. The I/257 term shifts the pattern every 257 bytes, so
  // it does not repeat every 256 and a read from a wrong offset shows as a mismatch.
  static const std::vector<std::uint8_t> D = [] {
    std::vector<std::uint8_t> V(20000);
    for (std::size_t I = 0; I < V.size(); ++I) V[I] = static_cast<std::uint8_t>(I * 31 + I / 257);
    return V;
  }();
  return D;
}

struct TSourceKind {
  const char* Name;
  std::function<std::unique_ptr<TByteSource>()> Make;
};

// Three sources over the same 20,000 bytes: a file written to disk, a span borrowing Data(), and
// an owned copy. All three must give identical results.
const TSourceKind Kinds[] = {
    {"File",
     [] {
       return std::make_unique<TFileStream>(ByteBuilder().Bytes(Data()).WriteFile("source.bin"));
     }},
    {"MemoryBorrowed", [] { return std::make_unique<TMemorySource>(std::span(Data())); }},
    {"MemoryOwned",
     [] { return std::make_unique<TMemorySource>(std::vector<std::uint8_t>(Data())); }},
};

enum TOp { Read, Seek };
struct TStep {
  TOp Op;
  std::int64_t Amount;  // bytes to read, or offset to seek to
  bool Fails = false;   // EReadError, and the position stays
};

struct TScriptCase {
  const char* Name;
  std::vector<TStep> Steps;
};

// A read past the end fails and consumes nothing, so after a failed 3-byte read at 19998 the next
// read of 2 still gets the last two bytes. A negative count fails, and a seek to exactly the size
// is allowed while a seek beyond it or below 0 fails.
const TScriptCase Scripts[] = {
    {"HeaderSizedReads", {{Read, 2}, {Read, 2}, {Read, 4}, {Read, 6}, {Read, 0}}},
    {"AcrossTheFirstFill", {{Seek, 8190}, {Read, 4}, {Read, 9000}, {Read, 3}}},
    {"WholeThenPastTheEnd", {{Read, 20000}, {Read, 1, true}, {Read, 0}}},
    {"ShortReadReadsNothing", {{Seek, 19998}, {Read, 3, true}, {Read, 2}}},
    {"NegativeCount", {{Read, -1, true}, {Read, 1}}},
    {"SeekBackAndAgain", {{Read, 12000}, {Seek, 10}, {Read, 5}, {Seek, 11999}, {Read, 1}}},
    {"SeekToTheEndOnly", {{Seek, 20000}, {Read, 0}, {Seek, 20001, true}, {Seek, -1, true}}},
};

}  // namespace

TEST(ByteSource, EverySourceAnswersTheSameScripts) {
  for (const TSourceKind& Kind : Kinds) {
    for (const TScriptCase& Script : Scripts) {
      SCOPED_TRACE(std::string(Kind.Name) + " " + Script.Name);
      std::unique_ptr<TByteSource> S = Kind.Make();
      ASSERT_EQ(S->Size(), 20000);
      // At is the expected position and advances only on steps that succeed, so it also checks
      // that failed steps leave the position unchanged.
      std::int64_t At = 0;
      for (const TStep& Step : Script.Steps) {
        const std::int64_t Before = S->Position();
        if (Step.Op == Seek) {
          if (Step.Fails) {
            EXPECT_THROW(S->Seek(Step.Amount), EReadError);
          } else {
            S->Seek(Step.Amount);
            At = Step.Amount;
          }
        } else {
          // The buffer is one byte longer than the count and filled with 0xA5, so any write past
          // the count shows in the last byte; a negative count gets a one-byte buffer.
          std::vector<std::uint8_t> Got(
              static_cast<std::size_t>(std::max<std::int64_t>(Step.Amount, 0)) + 1, 0xA5);
          if (Step.Fails) {
            EXPECT_THROW(S->ReadBuffer(Got.data(), Step.Amount), EReadError);
            EXPECT_EQ(S->Position(), Before);
          } else {
            S->ReadBuffer(Got.data(), Step.Amount);
            EXPECT_TRUE(std::equal(Got.begin(), Got.end() - 1, Data().begin() + At));
            EXPECT_EQ(Got.back(), 0xA5);  // nothing written past the count
            At += Step.Amount;
          }
        }
        EXPECT_EQ(S->Position(), At);
        EXPECT_EQ(S->Remaining(), 20000 - At);
      }
    }
  }
}

TEST(ByteSource, EmptyMemoryReadsOnlyNothing) {
  // An empty span has size 0: reading 0 bytes succeeds, but reading 1 byte or seeking to 1 fails.
  TMemorySource S(std::span<const std::uint8_t>{});
  EXPECT_EQ(S.Size(), 0);
  std::uint8_t B[1];
  S.ReadBuffer(B, 0);
  EXPECT_THROW(S.ReadBuffer(B, 1), EReadError);
  EXPECT_THROW(S.Seek(1), EReadError);
}
