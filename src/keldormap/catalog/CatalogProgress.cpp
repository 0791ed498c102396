/*
 * Draws a progress line through the caller's writer and redraws it in place as maps are counted.
 * Drawing is done in show, which keeps the length on the terminal so that a shorter line or a
 * message can blank what was there. The members change this state without a lock, so calls from
 * several threads must be serialized by the caller.
 */
#include "keldormap/catalog/CatalogProgress.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr CatalogProgress::Clock::duration kInterval = std::chrono::milliseconds(100);

}  // namespace

CatalogProgress::CatalogProgress(std::size_t total, Writer write, Clock::time_point start)
    : total_(total), write_(std::move(write)), start_(start), shown_(start) {}

std::string CatalogProgress::line(std::size_t done, std::size_t total, Clock::duration elapsed) {
  std::string text = "catalog: ";
  appendGroupedNumber(text, done);
  text += " of ";
  appendGroupedNumber(text, total);
  text += total == 1 ? " map" : " maps";
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // No rate without time or maps, which also keeps the division from a zero. The rate is cut, not
  // rounded: 1,200 maps in 0.35 seconds show as 3,428.
  if (seconds > 0 && done > 0) {
    text += ", ";
    appendGroupedNumber(text, static_cast<std::uint64_t>(static_cast<double>(done) / seconds));
    text += " maps/s";
  }
  return text;
}

void CatalogProgress::mapDone(Clock::time_point now) {
  ++done_;
  if (now - shown_ >= kInterval) {
    show(now);
  }
}

void CatalogProgress::message(std::string_view lines, Clock::time_point now) {
  try {
    std::string text;
    if (shownLength_ > 0) {
      // Room for the whole text is taken before shownLength_ is cleared: if memory runs out here,
      // the fallback below still knows how much to blank.
      text.reserve(shownLength_ + 2 + lines.size());
      text += '\r';
      text.append(shownLength_, ' ');
      text += '\r';
      shownLength_ = 0;
    }
    text += lines;
    write_(text);
  } catch (const std::bad_alloc&) {
    // The same bytes a piece at a time, taking no memory: the lines may
    // be the one that says memory has run out.
    if (shownLength_ > 0) {
      static constexpr std::string_view kBlanks = "                                ";
      write_("\r");
      for (std::size_t left = shownLength_; left > 0; left -= std::min(left, kBlanks.size())) {
        write_(kBlanks.substr(0, std::min(left, kBlanks.size())));
      }
      write_("\r");
      shownLength_ = 0;
    }
    write_(lines);
  }
  // After finish the line has ended, so a late message is written without a new one under it.
  if (!finished_) {
    show(now);
  }
}

void CatalogProgress::finish(Clock::time_point now) {
  if (finished_) {
    return;
  }
  finished_ = true;
  show(now);
  write_("\n");
  shownLength_ = 0;
}

void CatalogProgress::show(Clock::time_point now) {
  shown_ = now;
  try {
    std::string text = "\r";
    text += line(done_, total_, now - start_);
    // Blanks over the end of a longer line shown before.
    const std::size_t length = text.size() - 1;
    if (length < shownLength_) {
      text.append(shownLength_ - length, ' ');
    }
    // Kept without the carriage return, and only once the padding is in place. A line of 43
    // characters over one of 45 gets two blanks, and 43 is remembered.
    shownLength_ = length;
    write_(text);
  } catch (const std::bad_alloc&) {
    // The line shown before stays until memory allows another.
  }
}

}  // namespace keldorscan::keldormap
