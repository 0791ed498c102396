// keldormap's exit statuses, the same for every command: 0 for sound maps, 1
// for a run that went through over maps with problems, 2 for trouble (bad
// usage, an input that cannot be opened or read, an output that cannot be
// written). A table of runs of every command, with the status and the error
// output each must end with, written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;

// Standard output as a run is given it.
enum class StandardOutput {
  kPipe,    // the test's own
  kFull,    // /dev/full
  kClosed,  // no descriptor 1 at all
};

Outcome keldormapRun(const ScratchDir& dir, std::vector<std::string> arguments,
                     StandardOutput out) {
  Invocation run;
  run.program = KELDORMAP_BINARY_PATH;
  run.arguments = std::move(arguments);
  if (out == StandardOutput::kFull) {
    run.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  } else if (out == StandardOutput::kClosed) {
    run.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >&-"};
  }
  return runIn(dir.path(), run);
}

// A sound map of 2 x 2 tiles, and one whose second unit stands outside it:
// damaged, but every command can still read and draw it.
MapBuilder soundMap() {
  return MapBuilder().dimensions(2, 2).tiles({0x50, 0x50, 0x50, 0x50}).units({{.x = 1, .y = 1}});
}
MapBuilder damagedMap() {
  return MapBuilder()
      .dimensions(2, 2)
      .tiles({0x50, 0x50, 0x50, 0x50})
      .units({{.x = 1, .y = 1}, {.x = 5, .y = 0}});
}

struct StatusCase {
  std::vector<std::string> arguments;
  StandardOutput out;
  int status;
  // The whole error output; "*" for any that is not empty (a usage error's
  // text is tested where the usage is).
  std::string err;
};

const std::string kDamaged =
    "keldormap: damaged.pud: 1 problem, at byte 28: 1 unit stands outside the map of 2 x 2 "
    "tiles, the first at x 5, y 0\n";
const std::string kMissing = "keldormap: missing.pud: No such file or directory\n";
const std::string kFull = "keldormap: standard output: No space left on device\n";
const std::string kClosed = "keldormap: standard output: Bad file descriptor\n";

std::vector<StatusCase> statusCases() {
  constexpr StandardOutput pipe = StandardOutput::kPipe;
  constexpr StandardOutput full = StandardOutput::kFull;
  constexpr StandardOutput closed = StandardOutput::kClosed;
  return {
      // info: every kind of map, list and output.
      {{"info", "sound.pud"}, pipe, 0, ""},
      {{"info", "sound.pud", "damaged.pud"}, pipe, 1, kDamaged},
      {{"info", "-r", "archive"},
       pipe,
       1,
       "keldormap: archive/damaged.pud: 1 problem, at byte 28: 1 unit stands outside the map of "
       "2 x 2 tiles, the first at x 5, y 0\n"},
      {{"info", "damaged.pud", "missing.pud"}, pipe, 2, kDamaged + kMissing},
      {{"info", "folder.pud"}, pipe, 2, "keldormap: folder.pud: Is a directory\n"},
      {{"info", "sound.pud", "--files-from", "nope.lst"},
       pipe,
       2,
       "keldormap: --files-from nope.lst: No such file or directory\n"},
      // A list that opens but cannot be read.
      {{"info", "--files-from", "folder.pud"},
       pipe,
       2,
       "keldormap: --files-from folder.pud: Is a directory\n"},
      // A list that never ends, one endless name or endless empty ones: it
      // is refused once it is longer than any list of maps, before it takes
      // all the memory there is.
      {{"info", "--files-from", "/dev/zero"},
       pipe,
       2,
       "keldormap: --files-from /dev/zero: longer than 256 MiB, which no list of maps needs: "
       "give its maps in more runs\n"},
      {{"catalog", "-o", "site", "--files0-from", "/dev/zero"},
       pipe,
       2,
       "keldormap: --files0-from /dev/zero: longer than 256 MiB, which no list of maps needs: "
       "give its maps in more runs\n"},
      {{"catalog", "-o", "site", "--css", "/dev/zero", "sound.pud"},
       pipe,
       2,
       "keldormap catalog: --css: /dev/zero: larger than 1 MiB, which no page should carry\n"
       "Try 'keldormap catalog --help' for more information.\n"},
      // Two files of the owner's that cannot be taken: one usage error, told
      // once, as every other is (--css is read before --header).
      {{"catalog", "-o", "site", "--header", "folder.pud", "--css", "/dev/zero", "sound.pud"},
       pipe,
       2,
       "keldormap catalog: --css: /dev/zero: larger than 1 MiB, which no page should carry\n"
       "Try 'keldormap catalog --help' for more information.\n"},
      {{"picture", "--files0-from", "nope.lst"},
       pipe,
       2,
       "keldormap: --files0-from nope.lst: No such file or directory\n"},
      {{"info", "", "sound.pud"},
       pipe,
       2,
       "keldormap: operand 1 is an empty name: no map is named\n"},
      {{"info", "sound.pud"}, full, 2, kFull},
      // The output fails first: the run ends there.
      {{"info", "damaged.pud"}, full, 2, kFull},
      {{"info", "sound.pud"}, closed, 2, kClosed},
      {{"info"}, pipe, 2, "*"},
      {{"info", "-j", "0", "sound.pud"}, pipe, 2, "*"},
      // report
      {{"report", "sound.pud"}, pipe, 0, ""},
      {{"report", "-o", "report.txt", "damaged.pud"}, pipe, 1, kDamaged},
      {{"report", "missing.pud"}, pipe, 2, kMissing},
      {{"report", "sound.pud"}, full, 2, kFull},
      {{"report", "sound.pud"}, closed, 2, kClosed},
      {{"report", "sound.pud", "damaged.pud"}, pipe, 2, "*"},
      // picture
      {{"picture", "-o", "sound.png", "sound.pud"}, pipe, 0, ""},
      {{"picture", "-o", "damaged.png", "damaged.pud"},
       pipe,
       1,
       kDamaged + "keldormap: damaged.pud: 1 unit outside the map, not drawn\n"},
      {{"picture", "missing.pud"}, pipe, 2, kMissing},
      {{"picture", "-o", "-", "sound.pud"}, full, 2, kFull},
      {{"picture", "--scale", "99", "sound.pud"}, pipe, 2, "*"},
      // catalog
      {{"catalog", "-o", "site", "sound.pud"}, pipe, 0, ""},
      {{"catalog", "-o", "site", "damaged.pud"},
       pipe,
       1,
       "keldormap: damaged.pud: 1 problem (see its page)\n"},
      {{"catalog", "-o", "site", "sound.pud", "missing.pud"}, pipe, 2, kMissing},
      {{"catalog", "sound.pud"}, pipe, 2, "*"},
      // dump: a damaged map's document is whole, and the map has problems.
      {{"dump", "sound.pud"}, pipe, 0, ""},
      {{"dump", "damaged.pud"},
       pipe,
       1,
       "keldormap: damaged.pud: 1 problem, in the document as they are in the map\n"},
      {{"dump", "missing.pud"}, pipe, 2, kMissing},
      {{"dump", "sound.pud"}, full, 2, kFull},
      // build reads a document, not a map.
      {{"build", "-o", "built.pud", "sound.json"}, pipe, 0, ""},
      // The map it would make has a problem (the empty file).
      {{"build", "-o", "built.pud", "empty.json"}, pipe, 2, "*"},
      {{"build", "-o", "built.pud", "invalid.json"}, pipe, 2, "*"},
      {{"build", "-o", "built.pud", "missing.json"},
       pipe,
       2,
       "keldormap: missing.json: No such file or directory\n"},
      // keldormap itself.
      {{"--version"}, full, 2, kFull},
      {{"--help"}, closed, 2, kClosed},
      {{"info", "--help"}, full, 2, kFull},
      {{"nonsense"}, pipe, 2, "*"},
      {{}, pipe, 2, "*"},
  };
}

std::string described(const StatusCase& c) {
  std::string text = "keldormap";
  for (const std::string& word : c.arguments) text += " " + word;
  if (c.out == StandardOutput::kFull) text += " >/dev/full";
  if (c.out == StandardOutput::kClosed) text += " >&-";
  return text;
}

TEST(KeldormapStatus, EveryCommandTellsSoundMapsProblemsAndTroubleApart) {
  ScratchDir dir;
  dir.write("sound.pud", soundMap());
  dir.write("damaged.pud", damagedMap());
  dir.write("archive/a.pud", soundMap());
  dir.write("archive/damaged.pud", damagedMap());
  dir.write("folder.pud/.keep", "");
  dir.write("empty.json", std::string("{\"sections\": []}\n"));
  dir.write("sound.json", std::string("{\"sections\": [{\"tag\": \"VER \", \"version\": 17}]}\n"));
  dir.write("invalid.json", std::string("{\"sections\": 7}\n"));
  for (const StatusCase& c : statusCases()) {
    SCOPED_TRACE(described(c));
    const Outcome run = keldormapRun(dir, c.arguments, c.out);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.err == "*") {
      EXPECT_NE(run.err, "");
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

// --quiet leaves out the lines about damaged maps and nothing else: the
// same standard output, the same status, and trouble still told.
TEST(KeldormapStatus, QuietLeavesOutTheLinesAboutDamagedMapsOnly) {
  ScratchDir dir;
  dir.write("sound.pud", soundMap());
  dir.write("damaged.pud", damagedMap());
  // Without a tile map there is no picture to draw; a map of 600 columns is
  // drawn cut to 512, with a note.
  dir.write("untiled.pud", MapBuilder().dimensions(2, 2));
  dir.write("wide.pud",
            MapBuilder().dimensions(1, 600).tiles(std::vector<std::uint16_t>(600, 0x50)));
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string quietErr;  // the whole error output under --quiet
  } cases[] = {
      {{"info", "sound.pud", "damaged.pud"}, 1, ""},
      {{"info", "--summary", "damaged.pud", "missing.pud", "sound.pud"}, 2, kMissing},
      {{"report", "damaged.pud"}, 1, ""},
      {{"picture", "-o", "-", "damaged.pud"}, 1, ""},
      {{"picture", "-o", "untiled.png", "untiled.pud"}, 1, ""},
      {{"picture", "-o", "wide.png", "wide.pud"}, 0, ""},
      {{"picture", "damaged.pud", "missing.pud"}, 2, kMissing},
      {{"catalog", "-o", "site", "damaged.pud", "missing.pud"}, 2, kMissing},
      {{"dump", "damaged.pud"}, 1, ""},
      {{"dump", "-o", "damaged.json", "damaged.pud"}, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> quiet = c.arguments;
    quiet.insert(quiet.begin() + 1, c.arguments.size() % 2 == 0 ? "-q" : "--quiet");
    SCOPED_TRACE(described({quiet, StandardOutput::kPipe, 0, ""}));
    const Outcome loud = keldormapRun(dir, c.arguments, StandardOutput::kPipe);
    const Outcome run = keldormapRun(dir, quiet, StandardOutput::kPipe);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(loud.status, c.status);
    EXPECT_EQ(run.err, c.quietErr);
    EXPECT_NE(loud.err, c.quietErr);
    EXPECT_EQ(run.out, loud.out);
  }

  // A map that cannot be read (the disk fails at its first byte) is
  // trouble, told under --quiet too.
  Invocation failing;
  failing.program = KELDORMAP_BINARY_PATH;
  failing.arguments = {"info", "-q", "--summary", "sound.pud"};
  failing.environment = {{"LD_PRELOAD", KELDORSCAN_FAULT_SHIM_PATH},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                         {"KELDORSCAN_FAULT_EIO_AT_READ_FROM", "0"}};
  const Outcome unreadable = runIn(dir.path(), failing);
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err,
            "keldormap: sound.pud: 2 problems; the first at byte 0: the file could not be read "
            "from here on\n");
}

// A map or document the disk cannot read to its end (every read from its
// byte 100000 on fails) is trouble for dump, diff and build, told with its
// name, and leaves no output file: a document or map without all of its
// bytes would be another's. For diff, a map that reads whole once and not
// when it is compared is trouble too.
TEST(KeldormapStatus, AnInputReadOnlyInPartIsTroubleAndWritesNothing) {
  ScratchDir dir;
  // Larger than a read takes at once, so that a later read fails.
  MapBuilder large = soundMap();
  for (int n = 0; n < 20; ++n) large.section("QQQQ", std::vector<std::uint8_t>(300000, 1));
  dir.write("large.pud", large);
  dir.write("large.pud.copy", large);
  dir.write("large.json", "{\"sections\": [" + std::string(300000, ' ') + "]}\n");
  // Read whole in diff's first pass (a file of less than a window is read
  // at once, from its start), but not where its section of an unknown tag
  // is read again to be compared with the other map's: the payload of
  // "QQQQ" starts at byte 18 of short.pud, which reads again, and past
  // byte 100000 of long.pud, which does not.
  const std::vector<std::uint8_t> unknown(300000, 1);
  dir.write("short.pud", MapBuilder().section("VER ", {17, 0}).section("QQQQ", unknown));
  dir.write("long.pud", MapBuilder()
                            .section("VER ", {17, 0})
                            .section("PPPP", std::vector<std::uint8_t>(100000, 0))
                            .section("QQQQ", unknown));
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"dump", "-o", "out", "large.pud"},
       "keldormap: large.pud: the file could not be read to its end\n"},
      {{"diff", "-o", "out", "large.pud", "large.pud.copy"},
       "keldormap: large.pud: the file could not be read from here on\n"},
      {{"diff", "-o", "out", "short.pud", "long.pud"},
       "keldormap: long.pud: the file could not be read to its end\n"},
      {{"diff", "-o", "out", "long.pud", "short.pud"},
       "keldormap: long.pud: the file could not be read to its end\n"},
      {{"build", "-o", "out", "large.json"},
       "keldormap: large.json: the document could not be read to its end: no map written\n"},
  };
  for (const Case& c : cases) {
    Invocation failing;
    failing.program = KELDORMAP_BINARY_PATH;
    failing.arguments = c.arguments;
    failing.environment = {{"LD_PRELOAD", KELDORSCAN_FAULT_SHIM_PATH},
                           {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                           {"KELDORSCAN_FAULT_EIO_AT_READ_FROM", "100000"}};
    const Outcome run = runIn(dir.path(), failing);
    EXPECT_EQ(run.status, 2) << c.arguments[0];
    EXPECT_EQ(run.err, c.err) << c.arguments[0];
    EXPECT_FALSE(dir.exists("out")) << c.arguments[0];
  }
}

// A reader of standard output that goes away (head -1) ends the run at
// once and quietly: no message, status 2 (the output could not be written),
// and the run stops long before it has opened every map of the archive (the
// fault shim counts the maps opened).
TEST(KeldormapStatus, AClosedPipeEndsTheRunAtOnceAndQuietly) {
  ScratchDir dir;
  constexpr int kMaps = 2000;
  for (int i = 0; i < kMaps; ++i)
    dir.write("archive/" + std::to_string(10000 + i) + ".pud", soundMap());
  Invocation piped;
  piped.program = KELDORMAP_BINARY_PATH;
  piped.wrapper = {"bash", "-c", "\"$0\" \"$@\" | head -1 >/dev/null; exit ${PIPESTATUS[0]}"};
  piped.arguments = {"info", "-r", "-j", "2", "archive"};
  piped.environment = {{"LD_PRELOAD", KELDORSCAN_FAULT_SHIM_PATH},
                       {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                       {"KELDORSCAN_FAULT_COUNT_MAP_OPENS", dir / "opened"}};
  const Outcome run = runIn(dir.path(), piped);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "");
  const std::string opened = dir.read("opened");
  const auto count = std::count(opened.begin(), opened.end(), '\n');
  EXPECT_GE(count, 1);
  // What the pipe holds and the jobs read ahead is some tens of maps.
  EXPECT_LT(count, kMaps / 4) << count << " maps opened";

  // The count is sound: a run to a reader that stays opens every map.
  piped.wrapper = {"bash", "-c", "\"$0\" \"$@\" | wc -l >/dev/null; exit ${PIPESTATUS[0]}"};
  piped.environment.back().second = dir / "opened-all";
  EXPECT_EQ(runIn(dir.path(), piped).status, 0);
  const std::string all = dir.read("opened-all");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), kMaps);
}

}  // namespace
}  // namespace keldorscan::e2e
