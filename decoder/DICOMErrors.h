// The exceptions the core raises; what() is the message the user sees.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

// A read that cannot deliver every byte asked for.
class EReadError : public std::runtime_error {
 public:
  EReadError() : std::runtime_error("Stream read error") {}
};

// A file that cannot be opened: its name and the system's reason.
class EFOpenError : public std::runtime_error {
 public:
  EFOpenError(const std::string& FileName, const std::string& Reason)
      : std::runtime_error("Cannot open file \"" + FileName + "\". " + Reason) {}
};

// Text that is not a number of the kind asked for.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& Message) : std::runtime_error(Message) {}
};

// A real too large for the field that stores it.
class EOverflow : public std::runtime_error {
 public:
  EOverflow() : std::runtime_error("Floating point overflow") {}
};

// A picture or matrix over the size limit, or a buffer that cannot be had.
// Derived from std::bad_alloc so that callers catching allocation failures see it too.
class EOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "Out of memory"; }
};
