"""keldormap info as tables and chosen fields: --format csv and tsv read back
by Python's csv module, --fields read back by Python's json, and each map's
modification time against the time its file was given with touch -d.

  tables_test.py --keldormap BIN --examples DIR

The maps are the project's example maps (examples/), copied under names that
hold commas, quotes and line ends. Every expected value is written here by
hand, or computed here from the file itself (its size, its SHA-256).
"""
import argparse
import csv
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# The example maps' facts, as their classic reports (examples/*-REPORT.TXT)
# show them.
EXAMPLE = {"description": "AN ISLAND IN A NARROW SEA: FOREST TO THE NORTH-WEST, ROCK TO THE EAST",
           "rows": "32", "gold": "737500", "players": "1;2;3"}
DAMAGED = {"description": "THE EXAMPLE ISLAND WITH STRAY BYTES AND A UNIT LIST CUT SHORT",
           "rows": "32", "gold": "737500", "players": "1;2;3"}
FULL = {"description": "A FULL 128 X 128 ISLAND FOR EIGHT PLAYERS", "rows": "128",
        "gold": "1900000", "players": "1;2;3;4;5;6;7;8"}

# Names that a table must keep apart from its own commas, quotes and rows.
NAMES = {
    "example.pud": "north, south.pud",
    "damaged.pud": 'the "damaged" one.pud',
    "full.pud": "two\nlines\r\n.pud",
}
TIME = "2024-05-01T09:30:00Z"

FIELDS = "path,bytes,modified,sha256,complete,description,size.rows,totals.gold,playersInPlay," \
         "problems.code"


def tsv_cell(text):
    """A TSV cell's text with its escapes undone."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class TablesTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="keldormap-tables-")
        for example, name in NAMES.items():
            shutil.copy(os.path.join(ARGS.examples, example), self.path(name))
            subprocess.run(["touch", "-d", TIME, self.path(name)], check=True)

    def tearDown(self):
        shutil.rmtree(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def run_info(self, arguments, stdin=None):
        return subprocess.run([ARGS.keldormap, "info", *arguments], cwd=self.work, stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def expected_rows(self):
        """The rows of FIELDS for the three maps, in the order named."""
        rows = []
        for example, facts, complete, problems in (
                ("example.pud", EXAMPLE, "true", ""),
                ("damaged.pud", DAMAGED, "false", "bytes-passed-over;section-cut-short"),
                ("full.pud", FULL, "true", "")):
            name = NAMES[example]
            with open(self.path(name), "rb") as map_file:
                data = map_file.read()
            rows.append([name, str(len(data)), TIME, hashlib.sha256(data).hexdigest(), complete,
                         facts["description"], facts["rows"], facts["gold"], facts["players"],
                         problems, ""])
        return rows

    def test_csv_reads_back_whatever_the_names_hold(self):
        # A carriage return alone, and a quote that opens a name, too.
        more = ["carriage\rreturn.pud", '"quoted.pud']
        for name in more:
            shutil.copy2(self.path(NAMES["example.pud"]), self.path(name))
        run = self.run_info(["--format", "csv", "--fields", FIELDS, *NAMES.values(), *more])
        self.assertEqual(run.returncode, 1, run.stderr)  # the damaged map
        text = run.stdout.decode()
        # Every row ends in CR LF; the name's own line ends are inside quotes.
        self.assertTrue(text.endswith("\r\n"))
        self.assertIn('"two\nlines\r\n.pud"', text)
        self.assertIn('"the ""damaged"" one.pud"', text)
        self.assertIn('\r\n"carriage\rreturn.pud",', text)
        self.assertIn('\r\n"""quoted.pud",', text)
        rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
        self.assertEqual(rows[0], FIELDS.split(",") + ["error"])
        expected = self.expected_rows()
        expected += [[name] + expected[0][1:] for name in more]
        self.assertEqual(rows[1:], expected)

    def test_tsv_escapes_tabs_line_ends_and_backslashes(self):
        tabbed = "tab\there\\.pud"
        shutil.copy2(self.path(NAMES["example.pud"]), self.path(tabbed))
        run = self.run_info(["--format", "tsv", "--fields", FIELDS, *NAMES.values(), tabbed])
        self.assertEqual(run.returncode, 1, run.stderr)
        text = run.stdout.decode()
        # One line a row: no line end of a name is left raw.
        self.assertEqual(text.count("\n"), 5)
        self.assertIn("tab\\there\\\\.pud\t", text)
        rows = [[tsv_cell(cell) for cell in row] for row in
                csv.reader(io.StringIO(text, newline=""), delimiter="\t", quoting=csv.QUOTE_NONE,
                           strict=True)]
        self.assertEqual(rows[0], FIELDS.split(",") + ["error"])
        expected = self.expected_rows()
        expected.append([tabbed] + expected[0][1:])
        self.assertEqual(rows[1:], expected)

    def test_a_table_without_fields_shows_every_member_outside_a_list(self):
        run = self.run_info(["--format", "csv", NAMES["example.pud"], "missing.pud"])
        rows = list(csv.reader(io.StringIO(run.stdout.decode(), newline="")))
        self.assertEqual(rows[0], [
            "path", "pathBytes", "bytes", "modified", "sha256", "complete", "type", "version",
            "description", "tileset.code", "tileset.name", "size.rows", "size.columns",
            "playersInPlay", "unitCount", "totals.trees", "totals.gold", "totals.oil",
            "sectionCount", "problems.code", "error"])
        self.assertEqual(rows[1][rows[0].index("tileset.name")], "forest")
        self.assertEqual(rows[1][rows[0].index("size.columns")], "64")
        self.assertEqual(rows[1][rows[0].index("totals.trees")], "102")
        # A map that cannot be opened: its path, not complete, its problem's
        # code and its error, nothing else.
        self.assertEqual(rows[2], ["missing.pud"] + [""] * 4 + ["false"] + [""] * 13 +
                         ["file-unopenable", "No such file or directory"])
        self.assertNotEqual(run.returncode, 0)

    def test_fields_pick_members_and_parts_of_members(self):
        run = self.run_info(["--fields", "path,size,totals.gold,players.player,tileset.name",
                             NAMES["example.pud"], "missing.pud"])
        self.assertNotEqual(run.returncode, 0)
        objects = [json.loads(line) for line in run.stdout.decode().splitlines()]
        self.assertEqual(objects, [
            {"path": NAMES["example.pud"], "tileset": {"name": "forest"},
             "size": {"rows": 32, "columns": 64},
             "players": [{"player": n} for n in range(1, 9)], "totals": {"gold": 737500}},
            # The error is always kept.
            {"path": "missing.pud", "error": "No such file or directory"},
        ])
        # The units' parts, as an indented object too: each unit's x and type
        # name, as the classic report lists them.
        run = self.run_info(["--pretty", "--fields", "units.x,units.type.name,unitCount",
                             NAMES["example.pud"]])
        self.assertEqual(run.returncode, 0, run.stderr)
        listing = json.loads(run.stdout)
        self.assertEqual(list(listing), ["unitCount", "units"])
        self.assertEqual(listing["unitCount"], 20)
        with open(os.path.join(ARGS.examples, "EXAMPLE-REPORT.TXT"), "rb") as report:
            lines = report.read().replace(b"\0", b"").decode("ascii").splitlines()
        listed = [re.match(r"^ ?\d+ - (.+?) +- +(\d+), +\d+ - ", line) for line in lines]
        reported = sorted((int(found[2]), found[1]) for found in listed if found)
        self.assertEqual(len(reported), 20)
        self.assertEqual(sorted((unit["x"], unit["type"]["name"]) for unit in listing["units"]),
                         reported)
        self.assertTrue(all(list(unit) == ["x", "type"] and list(unit["type"]) == ["name"]
                            for unit in listing["units"]))

    def test_unknown_and_refused_fields_are_usage_errors_that_name_them(self):
        unknown = "--fields: no member is named '{}' (see keldormap(1))"
        too_long = ("--fields: a table has a row a map, and a map's {} are a list too long for "
                    "it: write JSON")
        cases = [
            (["--fields", "sizes"], unknown.format("sizes")),
            (["--fields", "path,size.row"], unknown.format("size.row")),
            (["--fields", "players.race.nam"], unknown.format("players.race.nam")),
            (["--fields", "path."], unknown.format("path.")),
            (["--fields", "path,,bytes"], "--fields holds an empty name"),
            (["--fields", ""], "--fields holds an empty name"),
            (["--format", "csv", "--fields", "path,units.x"], too_long.format("units")),
            (["--format", "tsv", "--fields", "sections"], too_long.format("sections")),
            # A member that the form chosen never holds, not an empty object.
            (["--summary", "--fields", "path,units.x"],
             "--fields: units.x is in the listing of units, which --summary leaves out"),
            (["--summary", "--fields", "sections"],
             "--fields: sections is in the listing of sections, which --summary leaves out"),
            (["--summary", "--fields", "sections.tag,unitCount"],
             "--fields: sections.tag is in the listing of sections, which --summary leaves out"),
            (["--format", "xml"], "--format is json, csv or tsv, not 'xml'"),
            (["--format", "csv", "--pretty"],
             "--pretty and --compact lay out JSON, not a table of --format csv"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                run = self.run_info([*arguments, NAMES["example.pud"]])
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.stderr.decode(),
                                 f"keldormap info: {message}\n"
                                 "Try 'keldormap info --help' for more information.\n")

    def test_modified_is_the_files_own_time_in_utc(self):
        os.mkdir(self.path("dated"))
        cases = [
            ("2024-05-01 09:30:00.75 UTC", "2024-05-01T09:30:00Z"),  # to the second
            ("2000-02-29 01:00:00 +0200", "2000-02-28T23:00:00Z"),
            ("1969-12-31 23:59:59 UTC", "1969-12-31T23:59:59Z"),
            ("1902-01-01 00:00:00 UTC", "1902-01-01T00:00:00Z"),
            ("2037-12-31 23:59:59 -0100", "2038-01-01T00:59:59Z"),
        ]
        # (Times outside 1902 to 2037, which not every file system keeps, are
        # the unit tests' ModifiedTime.)
        names = []
        for index, (given, _) in enumerate(cases):
            name = os.path.join("dated", f"{index}.pud")
            shutil.copy(self.path(NAMES["example.pud"]), self.path(name))
            subprocess.run(["touch", "-d", given, self.path(name)], check=True)
            names.append(name)
        run = self.run_info(["--fields", "path,modified", *names])
        self.assertEqual(run.returncode, 0, run.stderr)
        got = [json.loads(line)["modified"] for line in run.stdout.decode().splitlines()]
        self.assertEqual(got, [expected for _, expected in cases])
        # Standard input: a file's own time; a pipe's bytes have none.
        with open(self.path(names[0]), "rb") as given:
            from_file = self.run_info(["--fields", "modified", "-"], stdin=given)
        self.assertEqual(json.loads(from_file.stdout), {"modified": "2024-05-01T09:30:00Z"})
        with open(self.path(names[0]), "rb") as given:
            piped = subprocess.run(f"cat | '{ARGS.keldormap}' info --fields modified -",
                                   shell=True, stdin=given, capture_output=True, check=False)
        self.assertEqual(json.loads(piped.stdout), {"modified": None})

    def test_a_catalog_holds_each_maps_time_and_takes_a_touched_maps_anew(self):
        maps = [NAMES["example.pud"], NAMES["full.pud"]]
        later = "2025-12-24T18:00:05Z"

        def catalog():
            run = subprocess.run([ARGS.keldormap, "catalog", "-o", "site", *maps], cwd=self.work,
                                 capture_output=True, check=False)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(self.path("site/catalog.json"), encoding="utf-8") as listing:
                lines = [json.loads(line) for line in listing]
            pages = {}
            for folder, _, files in os.walk(self.path("site/maps")):
                if "index.html" in files:
                    with open(os.path.join(folder, "index.html"), encoding="utf-8") as page:
                        pages[os.path.basename(folder)] = page.read()
            return {line["path"]: line["modified"] for line in lines}, pages

        times, pages = catalog()
        self.assertEqual(times, {maps[0]: TIME, maps[1]: TIME})
        self.assertTrue(all(TIME in page for page in pages.values()))
        # The earlier site's line and page of a map touched since are not
        # taken: they would hold the time it had.
        subprocess.run(["touch", "-d", later, self.path(maps[1])], check=True)
        times, pages = catalog()
        self.assertEqual(times, {maps[0]: TIME, maps[1]: later})
        self.assertEqual(sorted(TIME in page for page in pages.values()), [False, True])
        self.assertEqual(sum(later in page for page in pages.values()), 1)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("--examples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
