// The exceptions the core raises; what() is the message the user sees.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

// Base of the core's errors. Keeps the whole message, zero bytes included, for a caller that
// shows it; what() stops at the first zero byte.
class EDICOMError : public std::runtime_error {
 public:
  explicit EDICOMError(const std::string& Message)
      : std::runtime_error(Message), FMessage(std::make_shared<const std::string>(Message)) {}
  const std::string& Message() const noexcept { return *FMessage; }

 private:
  std::shared_ptr<const std::string> FMessage;  // shared: copying an exception cannot throw
};

// A read that cannot deliver every byte asked for.
class EReadError : public EDICOMError {
 public:
  EReadError() : EDICOMError("Stream read error") {}
};

// A file that cannot be opened: its name and the system's reason.
class EFOpenError : public EDICOMError {
 public:
  EFOpenError(const std::string& FileName, const std::string& Reason)
      : EDICOMError("Cannot open file \"" + FileName + "\". " + Reason) {}
};

// Text that is not a number of the kind asked for.
class EConvertError : public EDICOMError {
 public:
  explicit EConvertError(const std::string& Message) : EDICOMError(Message) {}
};

// A real too large for the field that stores it.
class EOverflow : public EDICOMError {
 public:
  EOverflow() : EDICOMError("Floating point overflow") {}
};

// Compressed pixel data that cannot be decoded: the message names the frame and what is wrong.
class EPixelDataError : public EDICOMError {
 public:
  explicit EPixelDataError(const std::string& Message) : EDICOMError(Message) {}
};

// A Frame outside the file's frames, asked of FindPixelRange, ApplyWindow or DrawToGraphic.
class EFrameError : public EDICOMError {
 public:
  EFrameError(std::int32_t Frame, std::int32_t Count)
      : EDICOMError("Frame " + std::to_string(Frame) + " does not exist: the file holds " +
                    std::to_string(Count) + (Count == 1 ? " frame" : " frames") +
                    ", numbered from 0") {}
};

// A picture or matrix over the size limit, or a buffer that cannot be had.
// Derived from std::bad_alloc so that callers catching allocation failures see it too.
class EOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "Out of memory"; }
};
