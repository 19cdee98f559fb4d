/*
 * Keeps one process-wide registry, built on first use, of codecs by transfer syntax UID and of the
 * inflater. Every register and find call takes the same mutex, and each find returns a copy, so a
 * codec or inflater already found stays usable after a later registration replaces it.
 */
#include "decoder/PixelCodec.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Registered once at program start, read by every decoder, maybe on several threads.
struct TRegistry {
  std::mutex Lock;
  // std::less<> lets find take a string_view without first building a std::string.
  std::map<std::string, std::shared_ptr<const TPixelCodec>, std::less<>> Codecs;
  TInflater Inflater;
};

TRegistry& Registry() {
  static TRegistry R;
  return R;
}

}  // namespace

void RegisterPixelCodec(std::string_view Uid, std::shared_ptr<const TPixelCodec> Codec) {
  TRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  R.Codecs[std::string(Uid)] = std::move(Codec);
}

std::shared_ptr<const TPixelCodec> FindPixelCodec(std::string_view Uid) {
  TRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  const auto Found = R.Codecs.find(Uid);
  return Found == R.Codecs.end() ? nullptr : Found->second;
}

void RegisterInflater(TInflater Inflater) {
  TRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  R.Inflater = std::move(Inflater);
}

TInflater FindInflater() {
  TRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  return R.Inflater;
}

EPixelDataError FrameError(std::int32_t Index, std::int32_t Frames, const std::string& What) {
  // Index is widened before adding 1, so the largest index cannot overflow; a Frames of 0 reads as
  // 1.
  return EPixelDataError("Cannot decode frame " + std::to_string(std::int64_t{Index} + 1) + " of " +
                         std::to_string(std::max(Frames, 1)) + ": " + What);
}
