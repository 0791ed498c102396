// keldormap picture, run as a program on maps made by the map builder: where
// the image goes, what the error output says, the exit status, and that an
// old picture is left as it was whenever no new one is made. The images are
// decoded back with the PNG library's reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"
#include "fixtures/MapBuilder.hpp"
#include "support/DecodedPng.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;
using testing::DecodedPng;

// Runs the keldormap binary through runIn with the scratch directory as its working directory, so
// relative names in the arguments and in expected messages resolve there. runIn also fails the
// test when a map file directly in that directory changes. The arguments start with the
// subcommand, and `input` is the whole of standard input.
Outcome keldormap(const ScratchDir& dir, std::vector<std::string> arguments,
                  std::string input = {}) {
  Invocation run;
  // An empty program would mean the keldorscan binary, so this has to be set.
  run.program = KELDORMAP_BINARY_PATH;
  run.arguments = std::move(arguments);
  run.input = std::move(input);
  return runIn(dir.path(), run);
}

DecodedPng decoded(const std::string& bytes) {
  return testing::decodePng(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A sound map of `rows` x `columns` grass tiles, with one footman of
// player 1 at x 1, y 0.
MapBuilder grassMap(std::uint16_t rows, std::uint16_t columns) {
  MapBuilder map;
  // Rows come first, so grassMap(3, 5) gives a picture five tiles wide and three high. The product
  // is taken in size_t because two 16-bit values multiply as int, which 65535 x 65535 would
  // overflow. The footman at x 1 needs a map of at least two columns to stand on it.
  map.dimensions(rows, columns)
      .tiles(std::vector<std::uint16_t>(std::size_t{rows} * columns, 96))
      .units({{.x = 1, .y = 0, .type = 0, .owner = 0}});
  return map;
}

TEST(PictureCommand, WritesThePictureBesideTheMapUnderItsNameWithPng) {
  struct Case {
    const char* map;
    const char* picture;
  };
  // A .pud ending is replaced in either case, and only the last one goes: two.dots.pud gives
  // two.dots.png. A name without an extension gets .png added. Neither the leading dot of .hidden
  // nor the dot in the folder v1.2 starts an extension.
  for (const Case& c : {Case{"forest.pud", "forest.png"}, Case{"sub/Forest.PUD", "sub/Forest.png"},
                        Case{"noextension", "noextension.png"}, Case{".hidden", ".hidden.png"},
                        Case{"v1.2/map", "v1.2/map.png"}, Case{"two.dots.pud", "two.dots.png"}}) {
    SCOPED_TRACE(c.map);
    ScratchDir dir;
    dir.write("sub/.keep", "");
    dir.write("v1.2/.keep", "");
    dir.write(c.map, grassMap(3, 5));
    const Outcome outcome = keldormap(dir, {"picture", c.map});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");
    const DecodedPng image = decoded(dir.read(c.picture));
    ASSERT_EQ(image.error, "");
    // Without --scale a tile is 4 pixels wide and high: 5 columns give 20 pixels, 3 rows give 12.
    EXPECT_EQ(image.width, 5U * 4);
    EXPECT_EQ(image.height, 3U * 4);
  }
}

// One map is drawn three ways: from file to file, from file to standard output, and from standard
// input to standard output. The scale is spelled differently each time (--scale 3, -s 3, -s3), and
// options stand before and after the map, so equal bytes also show that these forms mean the same.
TEST(PictureCommand, WritesTheSameBytesToStandardOutputAndToAFile) {
  ScratchDir dir;
  dir.write("map.pud", grassMap(6, 7));
  const Outcome toFile = keldormap(dir, {"picture", "--scale", "3", "-o", "out.png", "map.pud"});
  const Outcome toOutput = keldormap(dir, {"picture", "map.pud", "-s", "3", "-o", "-"});
  const Outcome fromInput = keldormap(dir, {"picture", "-o", "-", "-s3", "-"}, dir.read("map.pud"));
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toOutput.status, 0);
  EXPECT_EQ(fromInput.status, 0);
  EXPECT_EQ(toOutput.out, dir.read("out.png"));
  EXPECT_EQ(fromInput.out, toOutput.out);
  // With -o the default place beside the map is not used, in any of the three runs.
  EXPECT_FALSE(dir.exists("map.png"));
  const DecodedPng image = decoded(toOutput.out);
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.width, 21U);
  EXPECT_EQ(image.height, 18U);
  // --no-units: the footman's tile is grass like the others.
  const Outcome terrain = keldormap(dir, {"picture", "--no-units", "-o", "-", "map.pud"});
  const DecodedPng bare = decoded(terrain.out);
  // At the default scale the footman's tile, x 1 and y 0, covers pixels 4 to 7 across and 0 to 3
  // down. Pixel (5, 1) therefore lies in it, while (1, 1) lies in the plain grass tile to its
  // left.
  EXPECT_NE(decoded(keldormap(dir, {"picture", "-o", "-", "map.pud"}).out).at(5, 1), bare.at(5, 1));
  EXPECT_EQ(bare.at(5, 1), bare.at(1, 1));
}

// Runs on a map that gives no picture, or a damaged one, and what follows.
struct FaultCase {
  const char* what;
  MapBuilder map;
  int status;
  // The whole error output, compared exactly, byte offsets included.
  std::string err;
  bool picture;  // whether map.png is written
};

// Status 1 does not mean that no picture was made: the first two cases report a problem and still
// write one. The `picture` field tells the two outcomes apart.
TEST(PictureCommand, DamagedMapsAndMapsWithoutAPictureEndWithStatus1) {
  MapBuilder cutShort = grassMap(4, 4);
  // From the end of the file this takes off the 8-byte unit record, the 8-byte header of its
  // section and five 2-byte tiles. Of the 32 tile bytes 22 remain, the number the message gives.
  cutShort.cutAt(cutShort.size() - 8 - 8 - 2 * 5);  // no unit section, 11 of 16 tiles
  MapBuilder outside = grassMap(4, 4);
  // This adds a second unit section after the one grassMap wrote. The first takes 12 bytes for the
  // size, 8 + 32 for the tiles and 8 + 8 for the footman, so the new one starts at byte 68, as the
  // message says. On a map of 4 x 4, x and y run from 0 to 3.
  outside.units(
      {{.x = 4, .y = 0, .type = 0, .owner = 0}, {.x = 0, .y = 9, .type = 92, .owner = 15}});
  std::vector<FaultCase> cases{
      {"tiles cut short", cutShort, 1,
       "keldormap: map.pud: 1 problem, at byte 12: the section declares 32 bytes but holds 22 "
       "before the end of the file\n",
       true},
      {"units outside the map", outside, 1,
       "keldormap: map.pud: 1 problem, at byte 68: 2 units stand outside the map of 4 x 4 "
       "tiles, the first at x 4, y 0\n"
       "keldormap: map.pud: 2 units outside the map, not drawn\n",
       true},
      {"no size: its tile map is a problem too",
       MapBuilder().section("MTXM", fixtures::repeat(0, 32)), 1,
       "keldormap: map.pud: 1 problem, at byte 0: the tile map has no map size before it: its "
       "tiles cannot be placed\n"
       "keldormap: map.pud: no map size (no \"DIM \" section): no picture to draw\n",
       false},
      {"no columns", MapBuilder().dimensions(5, 0).tiles({}), 1,
       "keldormap: map.pud: the map is 5 x 0 tiles: no picture to draw\n", false},
      {"no tile map", MapBuilder().dimensions(5, 5), 1,
       "keldormap: map.pud: no tile map (no \"MTXM\" section): no picture to draw\n", false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("map.pud", c.map);
    // An old picture stays as it was unless a new one is made.
    dir.write("map.png", "old picture");
    const Outcome outcome = keldormap(dir, {"picture", "map.pud"});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    if (c.picture) {
      // The old text is no PNG, so a clean decode proves that the file was replaced.
      EXPECT_EQ(decoded(dir.read("map.png")).error, "");
    } else {
      EXPECT_EQ(dir.read("map.png"), "old picture");
    }
    // Nothing else is left in the directory: no temporary file.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"map.png", "map.pud"}));
  }
}

// The expectations are the same with one job and with four: neither the order of the error lines
// nor the numbering of the names may depend on which map is finished first.
TEST(PictureCommand, DrawsManyMapsEachBesideItsMapOrIntoAFolder) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    ScratchDir dir;
    dir.write("maps/a.pud", grassMap(2, 3));
    dir.write("maps/broken.pud", MapBuilder().dimensions(5, 5));
    dir.write("maps/sub/a.pud", grassMap(3, 2));
    dir.write("maps/sub/b c.pud", grassMap(4, 4));
    // --out-dir takes a folder that already exists, so one file is put in it before the run.
    dir.write("out/.keep", "");
    // The list names one map a second time, with a space in its name, and one that does not exist.
    dir.write("list", std::string("maps/sub/b c.pud\nmaps/gone.pud\n"));
    // The broken map alone would give status 1, as the run further down shows; the missing one
    // raises it to 2.
    const Outcome intoFolder = keldormap(
        dir, {"picture", "-j", jobs, "-r", "maps", "--out-dir", "out", "--files-from", "list"});
    // A missing map is trouble.
    EXPECT_EQ(intoFolder.status, 2);
    // One line for each map that fails, in the maps' order; the others made.
    EXPECT_EQ(intoFolder.err,
              "keldormap: maps/broken.pud: no tile map (no \"MTXM\" section): no picture to draw\n"
              "keldormap: maps/gone.pud: No such file or directory\n");
    EXPECT_EQ(intoFolder.out, "");
    // Names kept apart by a count, in the maps' order.
    EXPECT_EQ(dir.entries("out"),
              (std::vector<std::string>{".keep", "a-2.png", "a.png", "b c-2.png", "b c.png"}));
    // The widths tell which map got which name: maps/a.pud has 3 columns and comes first, so it is
    // a.png, and maps/sub/a.pud with 2 columns becomes a-2.png.
    EXPECT_EQ(decoded(dir.read("out/a.png")).width, 3U * 4);
    EXPECT_EQ(decoded(dir.read("out/a-2.png")).width, 2U * 4);
    EXPECT_EQ(decoded(dir.read("out/b c.png")).width, 4U * 4);
    EXPECT_EQ(dir.read("out/b c-2.png"), dir.read("out/b c.png"));

    // Beside their maps the two a.png files lie in different folders, so no count is needed. At
    // scale 1 the width in pixels is the number of columns.
    const Outcome beside = keldormap(dir, {"picture", "-j", jobs, "-r", "maps", "-s", "1"});
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(decoded(dir.read("maps/a.png")).width, 3U);
    EXPECT_EQ(decoded(dir.read("maps/sub/a.png")).width, 2U);
    EXPECT_EQ(decoded(dir.read("maps/sub/b c.png")).width, 4U);
    EXPECT_FALSE(dir.exists("maps/broken.png"));
  }
}

// The names in --out-dir are the program's: a link or a FIFO planted under
// one is neither followed nor opened, and the other maps are drawn.
TEST(PictureCommand, ALinkOrFifoInTheOutputFolderIsLeftAlone) {
  ScratchDir dir;
  dir.write("a.pud", grassMap(2, 2));
  dir.write("b.pud", grassMap(2, 2));
  dir.write("c.pud", grassMap(2, 2));
  dir.write("victim", "mine");
  dir.write("out/.keep", "");
  // The link's target is resolved from out/, so ../victim is the file written above.
  ASSERT_EQ(::symlink("../victim", (dir / "out/a.png").c_str()), 0);
  // Opening a FIFO for writing normally blocks until a reader comes, and there is none here, so a
  // program that opened it would hang.
  ASSERT_EQ(::mkfifo((dir / "out/b.png").c_str(), 0644), 0);
  // c.pud comes last, so its picture shows that the run goes on after both failures.
  const Outcome run = keldormap(dir, {"picture", "--out-dir", "out", "a.pud", "b.pud", "c.pud"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("keldormap: out/a.png: ")) << run.err;
  EXPECT_NE(run.err.find("\nkeldormap: out/b.png: "), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("victim"), "mine");
  struct stat status {};
  // lstat looks at the entry itself; stat would follow the link and report on the victim.
  ASSERT_EQ(::lstat((dir / "out/a.png").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(::lstat((dir / "out/b.png").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(decoded(dir.read("out/c.png")).error, "");
}

// Both names lead to a.png. The map named first gets it, which the width of 3 tiles shows, and the
// second is refused instead of overwriting it. With --out-dir the same pair is numbered and
// succeeds. The test needs a file system that tells upper from lower case.
TEST(PictureCommand, TwoMapsWithOnePictureNameBesideThemAreToldApart) {
  ScratchDir dir;
  dir.write("a.pud", grassMap(2, 2));
  dir.write("a.PUD", grassMap(3, 3));
  const Outcome run = keldormap(dir, {"picture", "a.PUD", "a.pud"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "keldormap: a.pud: a.png is the picture of a.PUD too: give --out-dir DIR\n");
  EXPECT_EQ(decoded(dir.read("a.png")).width, 3U * 4);
  dir.write("pictures/.keep", "");
  EXPECT_EQ(keldormap(dir, {"picture", "--out-dir", "pictures/", "a.PUD", "a.pud"}).status, 0);
  EXPECT_EQ(dir.entries("pictures"), (std::vector<std::string>{".keep", "a-2.png", "a.png"}));
  const Outcome noFolder = keldormap(dir, {"picture", "--out-dir", "nowhere", "a.pud"});
  EXPECT_EQ(noFolder.status, 2);
  EXPECT_EQ(noFolder.err, "keldormap: nowhere: no such folder: --out-dir names one that exists\n");
}

// The cut is a note and not a problem, so the status stays 0. Scale 1 makes the image height equal
// to the number of rows drawn: 512 of 600.
TEST(PictureCommand, AMapLargerThan512TilesIsCutWithANote) {
  ScratchDir dir;
  dir.write("big.pud", grassMap(600, 3));
  const Outcome outcome = keldormap(dir, {"picture", "-s", "1", "big.pud"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "keldormap: big.pud: the map is 600 x 3 tiles; the picture shows its first 512 rows "
            "and 3 columns\n");
  const DecodedPng image = decoded(dir.read("big.png"));
  EXPECT_EQ(image.width, 3U);
  EXPECT_EQ(image.height, 512U);
}

TEST(PictureCommand, BadUsageEndsWithStatus2AndNoOutput) {
  struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The scale cases stand just outside the range at both ends, and 4x has text after a valid
  // number. The output cases reach an input file by the same name, by another spelling of its path
  // and by a second link to it.
  const std::vector<UsageCase> cases{
      {{"picture"}, "no map named: give a MAP, or -"},
      {{"picture", "-o", "x.png", "map.pud", "link.pud"},
       "-o names one picture: give one MAP, or --out-dir DIR for many"},
      {{"picture", "-o", "x.png", "--out-dir", ".", "map.pud"},
       "-o names one picture and --out-dir a folder: give one of them"},
      {{"picture", "-", "--out-dir", "."},
       "a map from standard input has no name to put the picture beside: give -o FILE.png, or -o "
       "- for standard output"},
      {{"picture", "--scale", "0", "map.pud"}, "--scale needs a number from 1 to 16, not '0'"},
      {{"picture", "--scale", "17", "map.pud"}, "--scale needs a number from 1 to 16, not '17'"},
      {{"picture", "-s", "4x", "map.pud"}, "--scale needs a number from 1 to 16, not '4x'"},
      {{"picture", "-"},
       "a map from standard input has no name to put the picture beside: give -o FILE.png, or -o "
       "- for standard output"},
      {{"picture", "map.png"},
       "map.png is also the output map.png: picture would write into a file it reads; give the "
       "output another name"},
      {{"picture", "-o", "./map.pud", "map.pud"},
       "map.pud is also the output ./map.pud: picture would write into a file it reads; give -o "
       "another FILE"},
      {{"picture", "-o", "link.pud", "map.pud"},
       "map.pud is also the output link.pud: picture would write into a file it reads; give -o "
       "another FILE"},
      // The picture of a map is another map of the run.
      {{"picture", "map.pud", "map.png"},
       "map.png is also the output map.png: picture would write into a file it reads; give the "
       "output another name"},
      {{"picture", "--legend"}, "--legend needs -o FILE.png, or -o - for standard output"},
      {{"picture", "--legend", "-o", "l.png", "map.pud"}, "--legend draws no map: give no MAP"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    dir.write("map.pud", grassMap(2, 2));
    // map.png holds a map here, so it can be named as an input while it is also the default output
    // for map.pud.
    dir.write("map.png", grassMap(2, 2));
    // A hard link is the same file under an unrelated name, so comparing paths alone would not
    // find that -o link.pud writes into map.pud.
    ASSERT_EQ(::link((dir / "map.pud").c_str(), (dir / "link.pud").c_str()), 0);
    const std::string map = dir.read("map.pud");
    const Outcome outcome = keldormap(dir, c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    // Only the first line is compared; whatever follows it is left open.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "keldormap picture: " + c.message);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.pud", "map.png", "map.pud"}));
    EXPECT_EQ(dir.read("map.pud"), map);
  }
}

TEST(PictureCommand, NoImageIsWrittenToATerminal) {
  // On the pseudo-terminal of `script`: -o - is refused, a file is written.
  ScratchDir dir;
  dir.write("map.pud", grassMap(2, 2));
  // script runs the command on a pseudo-terminal, and -e makes it return the command's own exit
  // status. The binary's path travels in the environment, so it needs no quoting inside the
  // command text, and SHELL fixes the shell that reads it. What the program writes to either
  // output arrives together in `out`.
  const auto onTerminal = [&](const std::string& command) {
    return runIn(dir.path(),
                 {.arguments = {"-qec", "exec \"$KELDORMAP\" " + command, "/dev/null"},
                  .environment = {{"KELDORMAP", KELDORMAP_BINARY_PATH}, {"SHELL", "/bin/sh"}},
                  .program = "script"});
  };
  const Outcome refused = onTerminal("picture -o - map.pud");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out.find("\x89PNG"), std::string::npos);
  EXPECT_NE(refused.out.find("keldormap picture: a PNG image is not written to a terminal"),
            std::string::npos)
      << refused.out;
  EXPECT_FALSE(dir.exists("map.png"));
  // Standard output is still a terminal here, but the image goes to a file, so the run is
  // accepted.
  const Outcome written = onTerminal("picture map.pud");
  EXPECT_EQ(written.status, 0) << written.out;
  EXPECT_EQ(decoded(dir.read("map.png")).error, "");
}

TEST(PictureCommand, AMissingMapIsNamedWithTheSystemsReason) {
  ScratchDir dir;
  const Outcome outcome = keldormap(dir, {"picture", "gone.pud"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "keldormap: gone.pud: No such file or directory\n");
  // A failed run leaves nothing behind, not even an empty picture.
  EXPECT_TRUE(dir.entries().empty());
}

// The legend is drawn without a map, so the directory starts empty. Its size is not pinned, only
// that it decodes and has some width.
TEST(PictureCommand, DrawsTheLegendToAFile) {
  ScratchDir dir;
  const Outcome outcome = keldormap(dir, {"picture", "--legend", "-o", "legend.png"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  const DecodedPng image = decoded(dir.read("legend.png"));
  EXPECT_EQ(image.error, "");
  EXPECT_GT(image.width, 0U);
}

}  // namespace
}  // namespace keldorscan::e2e
