#pragma once

#include <span>
#include <string>

namespace keldorscan {

// Where bytes go, in order: a file, standard output, a job's share of an
// ordered output, a buffer in memory. Every writer of bytes takes one, and
// every sink says that it failed the same way: a write answers false, and
// `failure` then says why.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends all of `bytes`; false when they could not all be written. Once
  // a write has failed, the sink takes nothing more.
  virtual bool write(std::span<const char> bytes) = 0;
  // Why a write failed, in the system's words; empty while none has, and
  // when the reason needs no message (the reader of a pipe has gone, or the
  // sink's owner tells it).
  virtual std::string failure() const = 0;
};

// A sink that keeps the bytes in memory; it never fails.
class StringSink final : public ByteSink {
 public:
  bool write(std::span<const char> bytes) override {
    bytes_.append(bytes.data(), bytes.size());
    return true;
  }
  std::string failure() const override { return {}; }
  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace keldorscan
