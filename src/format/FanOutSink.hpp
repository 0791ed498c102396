#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "format/MapDecoder.hpp"

namespace keldorscan {

// One pass of the decoder for several sinks: each call goes to every sink,
// in the order given, so that one reading of a map gives, say, its JSON, its
// page and its picture.
class FanOutSink final : public MapSink {
 public:
  FanOutSink(std::initializer_list<MapSink*> sinks) : sinks_(sinks) {}

  void section(const SectionSpan& section) override {
    for (MapSink* sink : sinks_) sink->section(section);
  }
  void problem(const MapProblem& problem) override {
    for (MapSink* sink : sinks_) sink->problem(problem);
  }
  void tileMap(const TileMapStart& start) override {
    for (MapSink* sink : sinks_) sink->tileMap(start);
  }
  void tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) override {
    for (MapSink* sink : sinks_) sink->tileRow(row, tiles);
  }
  void unit(const UnitRecordFields& record) override {
    for (MapSink* sink : sinks_) sink->unit(record);
  }

 private:
  std::vector<MapSink*> sinks_;
};

}  // namespace keldorscan
