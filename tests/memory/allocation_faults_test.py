"""Memory running out at any allocation of a keldormap run: every command run
again and again with the fault shim failing its first allocation, then its
second, and so on to its last (malloc, calloc, realloc and operator new,
the libraries' own among them). Whatever fails, the run ends by itself
(never by a signal) with the status it has without the fault, or with 2 and
"out of memory" on the error output; its inputs keep their bytes; an old
output is kept whole or replaced whole; nothing is left beside it. A run
whose fault changed nothing must give the very bytes of a run without it.

Then memory that runs out for good: every allocation from the Nth of main
on failed, N = 1, 2, ..., for the commands whose jobs run on threads. What
reports the failure and what removes the unfinished output must take no
memory: the run ends with status 2 and "out of memory" in whole lines,
every object it wrote whole, the old site as it was (or replaced whole),
and no unfinished folder beside it.

And info of a map whose path is long and not UTF-8, every allocation
failed in turn: a member of its object is written whole or not at all,
never a key without its value, so that whatever the output holds is whole
JSON.

  allocation_faults_test.py --keldormap BIN --maker BIN --shim LIB

The maps come from the project's fixture builder (make_catalog_maps). Under
the address sanitizer the shim is loaded ahead of its runtime
(verify_asan_link_order=0), whose allocator it then calls: the same faults
are met there, but for the runtime's own allocation as each thread starts,
which the shim leaves alone (no program could survive it).
"""
import argparse
import concurrent.futures
import functools
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

OLD = b"old output\n"

# Each command of keldormap, with what it writes: a file that holds OLD
# before the run, a folder that does not exist yet, or standard output
# (None). `partial`: a map that runs out of memory gets its error inside the
# output, which is then written with the others' results. Then the
# settings of the shim beside the failing allocation.
NO_UNNAMED_FILES = {"KELDORSCAN_FAULT_NO_TMPFILE": "1"}
CASES = {
    "info": (["info", "-j", "1", "-o", "out", "a.pud", "d.pud"], "out", True, {}),
    "info to standard output": (["info", "-j", "1", "a.pud", "d.pud"], None, True, {}),
    "dump": (["dump", "-o", "out", "a.pud"], "out", False, {}),
    "dump, without unnamed files": (["dump", "-o", "out", "a.pud"], "out", False,
                                    NO_UNNAMED_FILES),
    "build": (["build", "-o", "out", "a.json"], "out", False, {}),
    "picture": (["picture", "-o", "out", "a.pud"], "out", False, {}),
    "picture beside the map": (["picture", "a.pud"], "a.png", False, {}),
    "picture --legend": (["picture", "--legend", "-o", "out"], "out", False, {}),
    "report": (["report", "-o", "out", "a.pud"], "out", False, {}),
    "catalog": (["catalog", "-j", "1", "-o", "site", "a.pud", "d.pud"], "site", True, {}),
    "diff": (["diff", "-o", "out", "a.pud", "d.pud"], "out", False, {}),
    "new": (["new", "-o", "out", "--rows", "32"], "out", False, {}),
}
INPUTS = ("a.pud", "d.pud", "a.json", "tree/a.pud", "tree/d.pud", "tree/s.pud")
MAPS = ["a.pud", "d.pud"]

# The runs with every allocation failed from one on: each command, with
# what it writes (as in CASES, "site" over an old site made from the same
# maps) and the paths of its objects in order.
TREE = ["tree/a.pud", "tree/d.pud", "tree/s.pud"]
EXHAUSTED_CASES = {
    "catalog -j 1": (["catalog", "-j", "1", "-o", "site", "a.pud", "d.pud"], "site", MAPS),
    "catalog -j 3": (["catalog", "-j", "3", "-r", "-o", "site", "tree"], "site",
                     ["a.pud", "d.pud", "s.pud"]),
    # No old site: the new one is there whole, or nothing is.
    "catalog -j 3, a new site": (["catalog", "-j", "3", "-o", "site", *TREE], "new site", None),
    "info -r -j 3": (["info", "-j", "3", "-r", "tree"], None, TREE),
    "picture -j 3": (["picture", "-j", "3", "--out-dir", "pics", *TREE], "pics", None),
}


# A path of sixteen folders of 250 bytes 0xFF each: as UTF-8, three bytes a
# byte, and six times that as the most its escaping could take, more than
# the writer's buffer holds before it grows (64 KiB and 4 KiB), so that its
# string asks for memory after its key. Its pathBytes follow.
LONG_PATH = b"/".join([b"long", *[b"\xff" * 250] * 16, b"a.pud"])


def files_under(folder):
    """Every file under `folder`, by its path below it, with its bytes, and
    every folder, by its path and a slash, with None: an empty folder left
    behind is found too."""
    found = {}
    for top, folders, names in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(top, name), folder) + os.sep] = None
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, folder)] = file.read()
    return found


def run_in_source(source, shim, keldormap, arguments, failing):
    """A run in `source` itself that writes only to standard output, the
    allocation numbered `failing` failed (none for 0), as run_once gives
    it (with no files)."""
    mark = os.path.join(source, f"mark-{os.getpid()}-{failing}")
    env = {**os.environ, "LD_PRELOAD": shim, "ASAN_OPTIONS": "verify_asan_link_order=0",
           "KELDORSCAN_FAULT_MALLOC_NTH": str(failing), "KELDORSCAN_FAULT_MALLOC_MARK": mark}
    run = subprocess.run([keldormap, *arguments], cwd=source, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=120)
    reached = os.path.exists(mark)
    if reached:
        os.unlink(mark)
    return run.returncode, run.stdout, run.stderr, {}, reached


def below(files, folder):
    """The entries of `files` (as files_under gives them) below `folder`."""
    prefix = folder + os.sep
    return {name: data for name, data in files.items()
            if name.startswith(prefix) and name != prefix}


def unrecorded(files):
    """`files` without what no two runs share: the site's marker records
    its files' inodes and times, and its stamps are only of maps that have
    settled."""
    files.pop(os.path.join("site", ".keldormap-catalog"), None)
    files.pop(os.path.join("site", ".keldormap-catalog-stamps"), None)
    return files


def fault_list(status, err):
    """A list for the faults of a run that ended with `status` and the
    error output `err`, and the function that adds one unless it holds."""
    wrong = []

    def expect(holds, what):
        if not holds:
            wrong.append(f"{what} (status {status}, error output {err[-300:]!r})")

    return wrong, expect


def json_lines(data):
    """The objects of JSON Lines, each line parsed on its own."""
    return [json.loads(line) for line in data.decode("utf-8").splitlines()]


def run_once(source, shim, keldormap, arguments, written, settings, failing,
             fault="KELDORSCAN_FAULT_MALLOC_NTH", old_site=None):
    """A run in a folder of its own under `source`, the allocation numbered
    `failing` failed by the shim's setting `fault` (none for 0), over a copy
    of `old_site` where one is given: its status, output, error output, the
    files it leaves, and whether the run came as far as that allocation."""
    work = tempfile.mkdtemp(prefix="run-", dir=source)
    try:
        os.mkdir(os.path.join(work, "tree"))
        for name in INPUTS:
            os.link(os.path.join(source, name), os.path.join(work, name))
        if written == "pics":
            os.mkdir(os.path.join(work, written))  # a folder of outputs, empty
        elif written not in (None, "site"):
            with open(os.path.join(work, written), "wb") as file:
                file.write(OLD)
        if old_site is not None:
            shutil.copytree(old_site, os.path.join(work, "site"))
        mark = os.path.join(source, f"mark-{os.path.basename(work)}")
        env = {**os.environ, **settings, "LD_PRELOAD": shim,
               "ASAN_OPTIONS": "verify_asan_link_order=0",
               fault: str(failing),
               "KELDORSCAN_FAULT_MALLOC_MARK": mark}
        run = subprocess.run([keldormap, *arguments], cwd=work, env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        reached = os.path.exists(mark)
        if reached:
            os.unlink(mark)
        files = files_under(work)
        if old_site is None:
            unrecorded(files)
        return run.returncode, run.stdout, run.stderr, files, reached
    finally:
        shutil.rmtree(work, ignore_errors=True)


class AllocationFaultsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.source = tempfile.mkdtemp(prefix="keldormap-allocations-")
        made = os.path.join(cls.source, "made")
        subprocess.run([ARGS.maker, made], check=True, capture_output=True)
        shutil.copy(os.path.join(made, "maps", "alpha.pud"), os.path.join(cls.source, "a.pud"))
        shutil.copy(os.path.join(made, "maps", "damaged.pud"), os.path.join(cls.source, "d.pud"))
        os.mkdir(os.path.join(cls.source, "tree"))
        for name, made_as in (("a", "alpha"), ("d", "damaged"), ("s", "solo")):
            shutil.copy(os.path.join(made, "maps", f"{made_as}.pud"),
                        os.path.join(cls.source, "tree", f"{name}.pud"))
        with open(os.path.join(cls.source, "a.json"), "wb") as document:
            subprocess.run([ARGS.keldormap, "dump", "a.pud"], cwd=cls.source, check=True,
                           stdout=document)
        cls.inputs = {name: pathlib.Path(cls.source, name).read_bytes() for name in INPUTS}
        long = os.path.join(os.fsencode(cls.source), LONG_PATH)
        os.makedirs(os.path.dirname(long))
        shutil.copy(os.path.join(cls.source, "a.pud"), long)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.source, ignore_errors=True)

    def faults_in(self, case, failing, normal, outcome):
        """What is wrong with the run of `case` whose allocation `failing`
        failed; empty when nothing is."""
        _, written, partial, _ = CASES[case]
        status, out, err, files, _ = outcome
        if status < 0:
            return [f"ended by signal {-status}: {err[-300:]!r}"]
        wrong, expect = fault_list(status, err)
        for sign in (b"terminate called", b"Sanitizer", b"runtime error"):
            expect(sign not in err, f"{sign!r} on the error output")
        self.expect_inputs_kept(files, expect)
        if status == normal[0]:
            # The fault was made good: nothing may differ.
            expect((out, err, files) == normal[1:4], "made good, yet not the run without it")
            return wrong
        expect(status == 2, "neither its status without the fault nor 2")
        expect(b"out of memory" in err, "no \"out of memory\"")
        try:
            if written is None:
                # The objects so far, each whole, in the maps' order.
                paths = [entry["path"] for entry in json_lines(out)]
                expect(paths == MAPS[:len(paths)], f"objects of {paths}")
                return wrong
            expect(out == b"", "a standard output")
            if written not in (None, "site") and files.get(written) != OLD:
                # Replaced whole, each map with its object or its error.
                expect(partial, "the old output replaced")
                paths = [entry["path"] for entry in json_lines(files[written])]
                expect(paths == MAPS, f"objects of {paths}")
            if written == "site" and "site/catalog.json" in files:
                paths = [entry["path"] for entry in json_lines(files["site/catalog.json"])]
                expect(paths == MAPS, f"a catalog of {paths}")
        except (ValueError, KeyError) as error:
            wrong.append(f"an output that is not whole JSON lines: {error}")
        return wrong

    def expect_inputs_kept(self, files, expect):
        """Each input with its bytes, taken out of `files`, and nothing
        left beside them: no temporary file beside an output, no unfinished
        site."""
        for name in INPUTS:
            expect(files.pop(name, None) == self.inputs[name], f"the input {name} changed")
        leftovers = [name for name in files if name.startswith(".")]
        expect(leftovers == [], f"left {leftovers}")

    def exhausted_faults(self, case, normal, old_site, outcome):
        """What is wrong with the run of EXHAUSTED_CASES' `case` whose
        allocations all failed from one on; empty when nothing is."""
        _, written, objects = EXHAUSTED_CASES[case]
        unrecorded(normal[3])  # its site's, where the old one was replaced
        status, out, err, files, _ = outcome
        if status < 0:
            return [f"ended by signal {-status}: {err[-300:]!r}"]
        wrong, expect = fault_list(status, err)

        self.expect_inputs_kept(files, expect)
        if (status, out, err) == normal[:3] and unrecorded(dict(files)) == normal[3]:
            return wrong  # the fault came after all the run needed
        expect(status == 2, "not status 2")
        # Whole lines of keldormap's: those of the run without the fault,
        # and those that say memory ran out (in the maps' order, the lines
        # of the maps after one that ran out may follow).
        lines = err.decode("utf-8", "replace").split("\n")
        expect(lines[-1] == "", "an error output cut inside a line")
        normal_lines = normal[2].decode("utf-8").split("\n")
        strange = [line for line in lines[:-1]
                   if line not in normal_lines and "out of memory" not in line]
        expect(strange == [], f"lines {strange}")
        expect(any("out of memory" in line for line in lines), "no \"out of memory\"")
        try:
            if written is None:
                # Each object whole, in the maps' order, but those that
                # memory ran out for.
                paths = [entry["path"] for entry in json_lines(out)]
                expect(paths == [path for path in objects if path in paths],
                       f"objects of {paths}")
            elif written == "pics":
                # Each picture whole, as the run without the fault draws it,
                # and nothing else.
                drawn = below(files, "pics")
                expect(all(normal[3].get(name) == data for name, data in drawn.items()),
                       f"pictures {sorted(drawn)} not as drawn without the fault")
            else:
                site = below(files, "site")
                if site != (old_site or {}):
                    # Only after the new site was complete: the fault came in
                    # the removal of the old one.
                    expect(unrecorded(site) == below(normal[3], "site"),
                           "the old site neither kept nor replaced by the whole new one")
        except (ValueError, KeyError) as error:
            wrong.append(f"an output that is not whole JSON lines: {error}")
        return wrong

    def expect_no_fault_at_any_number(self, pool, workers, run, named, faults):
        """Runs `run` (run_once with all but the number) without a fault,
        then with the fault at 1, 2, ... until a run no longer comes as far
        as its number, `workers` at a time in `pool`; fails with the first
        faults that `faults(number, normal, outcome)` finds, each named by
        the pattern `named` of its number."""
        normal = run(0)
        self.assertIn(normal[0], (0, 1), normal[2])
        for name in INPUTS:
            normal[3].pop(name, None)
        wrong = []
        failing = 1
        while True:
            numbers = range(failing, failing + 4 * workers)
            outcomes = list(pool.map(run, numbers, chunksize=4))
            for number, outcome in zip(numbers, outcomes):
                if outcome[4]:
                    wrong += [f"{named.format(number)}: {fault}"
                              for fault in faults(number, normal, outcome)]
            failing += len(numbers)
            if not all(outcome[4] for outcome in outcomes):
                break
        # The runs met a fault at many points, not at a handful.
        self.assertGreater(failing, 20)
        self.assertEqual(wrong, [], f"{len(wrong)} faults, the first:\n" + "\n".join(wrong[:8]))

    def test_every_allocation_failed_from_one_on(self):
        workers = max(2, (os.cpu_count() or 8) // 4)
        old_site = os.path.join(self.source, "old-site")
        with concurrent.futures.ProcessPoolExecutor(workers) as pool:
            for case, (arguments, written, _) in EXHAUSTED_CASES.items():
                with self.subTest(case=case):
                    shutil.rmtree(old_site, ignore_errors=True)
                    if written == "site":
                        # The old site: the same maps, by a run of its own.
                        made = subprocess.run([ARGS.keldormap, *arguments], cwd=self.source,
                                              capture_output=True)
                        self.assertIn(made.returncode, (0, 1), made.stderr)
                        os.rename(os.path.join(self.source, "site"), old_site)
                        old = {os.path.join("site", name): data
                               for name, data in files_under(old_site).items()}
                    else:
                        old = None
                    made_as = "site" if written == "new site" else written
                    run = functools.partial(run_once, self.source, ARGS.shim, ARGS.keldormap,
                                            arguments, made_as, {},
                                            fault="KELDORSCAN_FAULT_MALLOC_FROM",
                                            old_site=old_site if old else None)
                    self.expect_no_fault_at_any_number(
                        pool, workers, run, "allocations from {} on",
                        lambda _, normal, outcome, case=case, old=old:
                            self.exhausted_faults(case, normal, old, outcome))

    def test_a_long_path_that_is_not_utf8_is_written_whole_or_not_at_all(self):
        workers = max(2, (os.cpu_count() or 8) // 4)

        def faults(normal, outcome, pretty):
            status, out, err, _, _ = outcome
            if status < 0:
                return [f"ended by signal {-status}: {err[-300:]!r}"]
            if (status, out) == normal[:2]:
                return []
            wrong, expect = fault_list(status, err[-200:])
            expect(status == 2, "neither its status without the fault nor 2")
            expect(b"out of memory" in err, "no \"out of memory\"")
            try:
                if pretty:
                    # The one map's object, whole, or nothing.
                    if out:
                        json.loads(out)
                else:
                    # The objects so far, each whole on its line.
                    expect(out == b"" or out.endswith(b"\n"), "cut inside a line")
                    json_lines(out)
            except ValueError as error:
                wrong.append(f"not whole JSON: {error}: ...{out[-200:]!r}")
            return wrong

        with concurrent.futures.ProcessPoolExecutor(workers) as pool:
            for arguments in (["info", "-j", "1", "a.pud", LONG_PATH, "d.pud"],
                              ["info", "--pretty", LONG_PATH]):
                with self.subTest(layout=arguments[1]):
                    run = functools.partial(run_in_source, self.source, ARGS.shim,
                                            ARGS.keldormap, arguments)
                    pretty = arguments[1] == "--pretty"
                    self.expect_no_fault_at_any_number(
                        pool, workers, run, "allocation {}",
                        lambda _, normal, outcome, pretty=pretty:
                            faults(normal, outcome, pretty))

    def test_every_allocation_failed_in_turn(self):
        # A quarter of the processors: the other tests that ctest runs beside
        # this one keep theirs.
        workers = max(2, (os.cpu_count() or 8) // 4)
        with concurrent.futures.ProcessPoolExecutor(workers) as pool:
            for case, (arguments, written, _, settings) in CASES.items():
                with self.subTest(case=case):
                    run = functools.partial(run_once, self.source, ARGS.shim, ARGS.keldormap,
                                            arguments, written, settings)
                    self.expect_no_fault_at_any_number(
                        pool, workers, run, "allocation {}",
                        lambda number, normal, outcome, case=case:
                            self.faults_in(case, number, normal, outcome))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--shim", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
