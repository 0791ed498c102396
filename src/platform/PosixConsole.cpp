#include "platform/PosixConsole.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;
constexpr std::size_t kMaxLineKept = 4096;

}  // namespace

PosixConsole::PosixConsole() : onTerminal_(::isatty(STDOUT_FILENO) == 1) {
  pending_.reserve(kFlushSize + 256);
}

PosixConsole::~PosixConsole() {
  flush();
}

void PosixConsole::clearScreen() {
  // Only a terminal has a screen to clear; a pipe or a file gets nothing, and
  // so does a terminal of no known type or a dumb one, which would show the
  // escape codes as text. Cursor home and erase the screen: the terminal's
  // scrollback is left as it was.
  if (::isatty(STDOUT_FILENO) != 1) return;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0' || std::string_view(type) == "dumb") return;
  // Not through append(): a terminal gets these control bytes as they are.
  const PendingOutput::Change change(pendingRecord_);
  pending_.append("\x1b[H\x1b[2J");
  pendingRecord_.setFinished(pending_.data(), finishedSize_);
}

void PosixConsole::keepOnTermination(TerminationSignals& signals) {
  signals.watch(pendingRecord_, STDOUT_FILENO);
}

void PosixConsole::append(std::string_view text, bool endsLine) {
  // The string may move as it grows: a signal meanwhile waits.
  const PendingOutput::Change change(pendingRecord_);
  const std::size_t start = pending_.size();
  pending_.append(text);
  // A terminal obeys a control byte rather than showing it: a name holding
  // an escape sequence could retitle the window or move the cursor. Such a
  // byte is shown as '?' there, as ls shows it; the program's own texts
  // hold none, so only bytes of names change. A pipe or a file gets every
  // byte as it is.
  if (onTerminal_) {
    std::replace_if(
        pending_.begin() + static_cast<std::ptrdiff_t>(start), pending_.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, '?');
  }
  if (endsLine) {
    pending_.push_back('\n');
    finishedSize_ = pending_.size();
  }
  pendingRecord_.setFinished(pending_.data(), finishedSize_);
}

void PosixConsole::show(std::string_view text) {
  append(text, false);
  if (pending_.size() >= kFlushSize) flush();
}

void PosixConsole::showLine(std::string_view text) {
  append(text, true);
  if (onTerminal_ || pending_.size() >= kFlushSize) flush();
}

void PosixConsole::flush() {
  const PendingOutput::Change change(pendingRecord_);
  // A console that cannot be written (a closed pipe, say) does not stop the
  // run: the report is what counts, so its output is dropped from then on.
  if (!outputFailed_ && !pending_.empty()) outputFailed_ = !writeAll(STDOUT_FILENO, pending_);
  pending_.clear();
  finishedSize_ = 0;
  pendingRecord_.setFinished(0);
}

std::optional<std::string> PosixConsole::readLine() {
  flush();
  std::string line;
  bool gotAny = false;
  for (;;) {
    if (inputStart_ == input_.size()) {
      if (inputEnded_) {
        // A last line without a line end still counts as a line.
        if (gotAny) return line;
        return std::nullopt;
      }
      input_.resize(4096);
      inputStart_ = 0;
      const ssize_t got = ::read(STDIN_FILENO, input_.data(), input_.size());
      if (got < 0 && errno == EINTR) {
        input_.clear();
        continue;
      }
      input_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      if (got <= 0) inputEnded_ = true;
      continue;
    }
    gotAny = true;
    const std::size_t end = input_.find('\n', inputStart_);
    const std::size_t stop = end == std::string::npos ? input_.size() : end;
    // No field is wider than a few characters: the rest of a long line is
    // read and dropped, so a line without end cannot fill memory.
    const std::size_t take = std::min(stop - inputStart_, kMaxLineKept - line.size());
    line.append(input_, inputStart_, take);
    if (end != std::string::npos) {
      inputStart_ = end + 1;
      return line;
    }
    inputStart_ = input_.size();
  }
}

void PosixConsole::showError(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

}  // namespace keldorscan
