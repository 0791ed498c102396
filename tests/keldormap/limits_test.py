"""keldormap at the system's limits and at its start: a run that may make
fewer threads than it asks for (prlimit --nproc, as a user of its own, since
root is not held to that limit) gives the same output and status as a run
without the limit; and a run of one map makes no thread, reads no processor
or control group file and opens no file but its map and its output, as
strace counts its system calls. Under a limit of address space (prlimit
--as) low enough for memory to run out, from the least the program starts
in upwards, catalog and info end with a message and status 2 (or as they
would without the limit), never by a signal, their outputs whole and the
old site as it was; the catalog leaves no unfinished folder, nor, under a
limit of open files (prlimit --nofile), that or the old site it replaced;
a map it could not open for want of them has its error in its row. (Neither
limit in the sanitizer build, whose run-time needs more address space than
any such limit leaves, and files of its own: there the fault shim's test
fails every allocation instead.)

  limits_test.py --keldormap BIN --examples DIR

Run as root: setpriv takes the runs to an unprivileged user.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# A user of this test's own: RLIMIT_NPROC counts every process of the user,
# so no other test's runs may share it.
USER = 1247
SOUND = ["example.pud", "full.pud"]


def as_user(arguments, nproc=None):
    limit = ["prlimit", f"--nproc={nproc}"] if nproc is not None else []
    return ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", "--", *limit,
            *arguments]


class LimitsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise RuntimeError("runs as root, to run keldormap as a user of its own")
        for tool in ("setpriv", "prlimit", "strace"):
            if shutil.which(tool) is None:
                raise RuntimeError(f"needs {tool}: apt-get install -y util-linux strace")

    def skip_in_sanitizer_build(self, why):
        with open(ARGS.keldormap, "rb") as binary:
            if b"__asan_init" in binary.read():
                self.skipTest(f"SKIPPED in the sanitizer build: {why}")

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="keldormap-limits-")
        os.chmod(self.work, 0o777)
        # Eight sound maps: enough for -j 6 to want every thread.
        self.maps = []
        for index in range(8):
            name = f"{index}-{SOUND[index % 2]}"
            shutil.copy(os.path.join(ARGS.examples, SOUND[index % 2]), self.path(name))
            os.chmod(self.path(name), 0o644)
            self.maps.append(name)

    def tearDown(self):
        shutil.rmtree(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def run_in_work(self, arguments):
        # In the sanitizer build: the leak checker stops the world with a
        # thread of its own at the end, which neither strace nor a limit of
        # one process lets it make.
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        return subprocess.run(arguments, cwd=self.work, capture_output=True, check=False,
                              env=environment)

    def test_fewer_threads_than_asked_give_the_same_output(self):
        runs = {
            "one map": ["info", self.maps[0]],
            "info -j 6": ["info", "-j", "6", *self.maps],
            "info --format csv": ["info", "--format", "csv", *self.maps],
        }
        for name, arguments in runs.items():
            free = self.run_in_work(as_user([ARGS.keldormap, *arguments]))
            self.assertEqual(free.returncode, 0, free.stderr)
            for nproc in range(1, 7):
                with self.subTest(run=name, nproc=nproc):
                    held = self.run_in_work(as_user([ARGS.keldormap, *arguments], nproc))
                    self.assertEqual((held.returncode, held.stderr), (0, b""))
                    self.assertEqual(held.stdout, free.stdout)
        # Into a file: without the thread that would remove its temporary
        # name on a signal, when that cannot be made either.
        free = self.run_in_work(as_user([ARGS.keldormap, "info", *self.maps]))
        for nproc in (1, 2):
            with self.subTest(run="info -o", nproc=nproc):
                held = self.run_in_work(
                    as_user([ARGS.keldormap, "info", "-o", "out.json", *self.maps], nproc))
                self.assertEqual((held.returncode, held.stderr), (0, b""))
                with open(self.path("out.json"), "rb") as written:
                    self.assertEqual(written.read(), free.stdout)
                os.remove(self.path("out.json"))

    def test_a_catalog_with_fewer_threads_is_the_same_site_and_leaves_nothing(self):
        def catalog(site, nproc=None):
            return self.run_in_work(
                as_user([ARGS.keldormap, "catalog", "-j", "6", "-o", site, *self.maps], nproc))

        free = catalog("free")
        self.assertEqual(free.returncode, 0, free.stderr)
        with open(self.path("free/catalog.json"), "rb") as listing:
            expected = listing.read()
        for nproc in range(1, 7):
            with self.subTest(nproc=nproc):
                site = f"held-{nproc}"
                held = catalog(site, nproc)
                self.assertEqual((held.returncode, held.stderr), (0, b""))
                with open(self.path(f"{site}/catalog.json"), "rb") as listing:
                    self.assertEqual(listing.read(), expected)
                self.assertEqual(sorted(os.listdir(self.path(site))),
                                 sorted(os.listdir(self.path("free"))))
                self.assertEqual([name for name in os.listdir(self.work) if name.startswith(".")],
                                 [])

    def test_a_catalog_short_of_descriptors_leaves_nothing_beside_its_site(self):
        # Under a limit of open files the run may fail, saying why, or go
        # through; either way its unfinished folder, or the old site it
        # replaced, is gone, though too few descriptors are left to walk
        # the folders down to the maps' files. From the least the program
        # starts with to more than any of these runs needs.
        self.skip_in_sanitizer_build("its run-time opens files of its own and fails when "
                                     "none is left")
        free = self.run_in_work([ARGS.keldormap, "catalog", "-o", "free", *self.maps])
        self.assertEqual(free.returncode, 0, free.stderr)
        with open(self.path("free/catalog.json"), "rb") as listing:
            expected = listing.read()
        for jobs in ("1", "6"):
            for earlier in (False, True):
                for nofile in range(4, 24):
                    with self.subTest(jobs=jobs, earlier=earlier, nofile=nofile):
                        shutil.rmtree(self.path("site"), ignore_errors=True)
                        if earlier:
                            shutil.copytree(self.path("free"), self.path("site"), symlinks=True)
                        run = self.run_in_work(["prlimit", f"--nofile={nofile}", ARGS.keldormap,
                                                "catalog", "-j", jobs, "-o", "site", *self.maps])
                        self.assertIn(run.returncode, (0, 2), run.stderr)
                        lines = run.stderr.decode("utf-8", "replace").split("\n")
                        self.assertEqual(lines[-1], "")
                        self.assertTrue(all(line.startswith("keldormap: ") for line in lines[:-1]),
                                        run.stderr)
                        self.assertEqual([entry for entry in os.listdir(self.work)
                                          if entry.startswith(".")], [])
                        if run.returncode == 0:
                            with open(self.path("site/catalog.json"), "rb") as listing:
                                self.assertEqual(listing.read(), expected)
                        elif earlier:
                            # The old site as it was, or a new one where a map
                            # that could not be opened has its error in its row.
                            with open(self.path("site/catalog.json"), "rb") as listing:
                                self.assert_rows_or_errors(listing.read(), expected, run.stderr)
                        elif os.path.exists(self.path("site")):
                            with open(self.path("site/catalog.json"), "rb") as listing:
                                self.assert_rows_or_errors(listing.read(), expected, run.stderr)

    def assert_rows_or_errors(self, written, expected, stderr):
        """Each line of `written` is the line of `expected` for the same map,
        or that map's error object, whose line the error output holds too."""
        written_lines = written.splitlines()
        expected_lines = expected.splitlines()
        self.assertEqual(len(written_lines), len(expected_lines), stderr)
        errors = stderr.decode("utf-8", "replace")
        for line, sound in zip(written_lines, expected_lines):
            if line == sound:
                continue
            map_object = json.loads(line)
            self.assertEqual(map_object["path"], json.loads(sound)["path"])
            self.assertEqual(map_object["complete"], False, line)
            self.assertIn(map_object["error"], errors, line)

    def test_memory_limits_end_runs_with_a_message_never_a_signal(self):
        self.skip_in_sanitizer_build("its run-time cannot start under a limit of address "
                                     "space; the fault shim's test covers it there")

        def limited(limit, arguments):
            return self.run_in_work(["prlimit", f"--as={limit}", ARGS.keldormap, *arguments])

        # The least address space in which the program starts, to 64 KiB.
        low, high = 1 << 20, 1 << 30
        self.assertEqual(limited(high, ["--version"]).returncode, 0)
        while high - low > 1 << 16:
            middle = (low + high) // 2
            if limited(middle, ["--version"]).returncode == 0:
                high = middle
            else:
                low = middle
        # From there upwards: finely where memory runs out soonest.
        limits = [high + step * (1 << 18) for step in range(32)]
        limits += [high + (8 << 20) + step * (2 << 20) for step in range(16)]
        free = self.run_in_work([ARGS.keldormap, "catalog", "-o", "old", *self.maps])
        self.assertEqual(free.returncode, 0, free.stderr)
        old = {}
        for top, _, names in os.walk(self.path("old")):
            for name in names:
                with open(os.path.join(top, name), "rb") as file:
                    old[os.path.relpath(os.path.join(top, name), self.path("old"))] = file.read()
        runs = {
            "catalog -j 1": ["catalog", "-j", "1", "-o", "site", *self.maps],
            "catalog -j 3": ["catalog", "-j", "3", "-o", "site", *self.maps],
            "info -j 3": ["info", "-j", "3", *self.maps],
        }
        for name, arguments in runs.items():
            ran_out = 0
            for limit in limits:
                with self.subTest(run=name, limit=limit):
                    if arguments[0] == "catalog":
                        shutil.rmtree(self.path("site"), ignore_errors=True)
                        shutil.copytree(self.path("old"), self.path("site"), symlinks=True)
                    run = limited(limit, arguments)
                    self.assertIn(run.returncode, (0, 2), run.stderr[-500:])
                    lines = run.stderr.decode("utf-8", "replace").split("\n")
                    self.assertEqual(lines[-1], "", "an error output cut inside a line")
                    if run.returncode == 2:
                        ran_out += 1
                        self.assertTrue(all(line.startswith("keldormap: ") for line in lines[:-1]),
                                        run.stderr[-500:])
                        # Its own words, or the system's for a call that
                        # ran out (ENOMEM).
                        self.assertTrue(b"out of memory" in run.stderr or
                                        b"Cannot allocate memory" in run.stderr, run.stderr)
                    self.assertEqual([entry for entry in os.listdir(self.work)
                                      if entry.startswith(".")], [])
                    if arguments[0] == "info":
                        paths = [json.loads(line)["path"]
                                 for line in run.stdout.decode("utf-8").splitlines()]
                        self.assertEqual(paths, [path for path in self.maps if path in paths])
                        continue
                    with open(self.path("site/catalog.json"), "rb") as listing:
                        catalog = listing.read()
                    if catalog != old["catalog.json"]:
                        # A new site, whole: a line of each map, those that
                        # ran out with their error.
                        self.assertEqual([json.loads(line)["path"] for line in
                                          catalog.decode("utf-8").splitlines()], self.maps)
            # The limits reached memory running out, not only the start.
            self.assertGreater(ran_out, 0, name)

    def traced(self, arguments):
        """The system calls a run made that make a thread or open a file:
        (call, argument) pairs, every thread's. (The C library opens a file
        by openat; the sanitizers' run-time, in their build, reads its
        /proc files by open, which is left out.)"""
        trace = self.path("trace")
        run = self.run_in_work(["strace", "-f", "-qq", "-o", trace, "-e",
                                "trace=clone,clone3,fork,vfork,openat", ARGS.keldormap,
                                *arguments])
        with open(trace, encoding="utf-8", errors="replace") as lines:
            calls = []
            for line in lines:
                words = line.split(None, 1)
                if len(words) < 2 or "(" not in words[1]:
                    continue
                call, rest = words[1].split("(", 1)
                opened = rest.split('"')[1] if '"' in rest else ""
                calls.append((call, opened))
        os.remove(trace)
        return run, calls

    def test_a_run_of_one_map_makes_no_thread_and_reads_only_what_it_needs(self):
        map_name = self.maps[0]
        cases = [
            # (arguments, the files it opens beside the loader's, the
            # threads it makes)
            (["--version"], [], 0),
            (["info", map_name], [map_name], 0),
            (["info", "--summary", map_name], [map_name], 0),
            (["info", "--fields", "path,size.rows,tileset.name", map_name], [map_name], 0),
            (["info", "--format", "csv", map_name], [map_name], 0),
            # The output's unnamed file in its folder, and the one thread that
            # removes its temporary name should a signal end the run between
            # naming it and renaming it into place.
            (["info", "-o", "out.json", map_name], [".", map_name], 1),
        ]
        for arguments, files, threads in cases:
            with self.subTest(arguments=arguments):
                run, calls = self.traced(arguments)
                self.assertEqual(run.returncode, 0, run.stderr)
                made = [call for call, _ in calls if call in ("clone", "clone3", "fork", "vfork")]
                self.assertEqual(len(made), threads, made)
                opened = [name for call, name in calls if call == "openat"
                          and name != "/etc/ld.so.cache" and not name.startswith("/lib/")]
                self.assertEqual(opened, files)
        # The count sees threads where they are made: maps on 4 threads.
        run, calls = self.traced(["info", "-j", "4", *self.maps])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(len([call for call, _ in calls if call in ("clone", "clone3")]), 4)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("--examples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
