"""keldormap catalog's folder: which folders a run may replace, what a
replaced folder keeps (owner, group, mode, access control lists), a run that
finds no maps, and what runs ended by a signal leave.

  catalog_folder_test.py --keldormap BIN --maker BIN --shim LIB

Run as root: it makes folders of other users and mounts a tmpfs in a mount
namespace of its own (unshare). The maps come from the project's fixture
builder (make_catalog_maps).
"""
import argparse
import glob
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
OTHER_UID = 1234
READER_UID = 1235


def tree(folder):
    """Every file and folder below `folder`, by its path, with its bytes
    (None for a folder) and its link target where it is a link."""
    found = {}
    for top, folders, names in os.walk(folder):
        for name in folders:
            path = os.path.join(top, name)
            found[os.path.relpath(path, folder) + "/"] = (
                os.readlink(path) if os.path.islink(path) else None)
        for name in names:
            path = os.path.join(top, name)
            if os.path.islink(path):
                found[os.path.relpath(path, folder)] = os.readlink(path)
            else:
                with open(path, "rb") as file:
                    found[os.path.relpath(path, folder)] = file.read()
    return found


def skip_in_the_sanitizer_build(test):
    with open(ARGS.keldormap, "rb") as binary:
        if b"__asan_init" in binary.read():
            test.skipTest("SKIPPED in the sanitizer build: its run-time opens files of its own "
                          "and fails when none is left")


class CatalogFolderTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="keldormap-catalog-folder-")
        subprocess.run([ARGS.maker, self.work], check=True)

    def tearDown(self):
        subprocess.run(["umount", "-l", self.path("mounted")], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def catalog(self, *arguments, wrapper=(), env=None):
        return subprocess.run([*wrapper, ARGS.keldormap, "catalog", *arguments], cwd=self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              env={**os.environ, **(env or {})})

    def beside(self):
        return sorted(os.listdir(self.work))

    def test_the_marker_lists_every_file_and_folder_the_run_wrote(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        with open(self.path("site", ".keldormap-catalog"), "rb") as marker:
            lines = marker.read().split(b"\n")
        self.assertEqual(lines[0], b"keldormap catalog")
        self.assertEqual(lines[-1], b"")
        listed = {line.split(b"\t")[0].decode() for line in lines[2:-1]}
        self.assertEqual(listed, set(tree(self.path("site"))))
        # Each file with its record: inode, size and change time.
        for line in lines[2:-1]:
            name, _, record = line.decode().partition("\t")
            if name.endswith("/") or name == ".keldormap-catalog":
                self.assertEqual(record, "", name)
                continue
            status = os.stat(self.path("site", name))
            self.assertEqual(record, f"{status.st_ino} {status.st_size} "
                             f"{status.st_ctime_ns // 10**9}.{status.st_ctime_ns % 10**9:09d}",
                             name)
        self.assertIn("maps/", listed)
        self.assertIn("index.html", listed)

    def test_a_folder_holding_what_no_catalog_run_wrote_is_refused(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        # Each case adds to the site something that no run wrote; the next
        # run is refused, names it, and changes nothing.
        first = sorted(os.listdir(self.path("site", "maps")))[0]  # a map's folder
        cases = {
            "a file added": (lambda: open(self.path("site", "README"), "w").write("mine"),
                             "site/README"),
            "a folder added": (lambda: os.makedirs(self.path("site", "downloads")),
                               "site/downloads/"),
            "a file in a new folder": (
                lambda: (os.makedirs(self.path("site", "downloads")),
                         open(self.path("site", "downloads", "only-copy.pud"), "wb").write(
                             b"a map\n")),
                "site/downloads/"),
            "a file among the pages": (
                lambda: open(self.path("site", "maps", "notes.txt"), "w").write("mine"),
                "site/maps/notes.txt"),
            "a file in a map's folder": (
                lambda: open(self.path("site", "maps", first, "notes.txt"), "w").write("mine"),
                f"site/maps/{first}/notes.txt"),
            "a folder in a map's folder": (
                lambda: os.makedirs(self.path("site", "maps", first, "old", "x")),
                f"site/maps/{first}/old/"),
            "a link for a page": (
                lambda: (os.unlink(self.path("site", "index.html")),
                         os.symlink("/etc/passwd", self.path("site", "index.html"))),
                "site/index.html"),
            "no marker": (lambda: os.unlink(self.path("site", ".keldormap-catalog")),
                          "site: holds .keldormap-catalog-stamps and no .keldormap-catalog, the list that a "
                          "catalog run keeps of its files"),
        }
        for case, (change, named) in cases.items():
            with self.subTest(case=case):
                shutil.rmtree(self.path("site"))
                self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
                change()
                before = tree(self.path("site"))
                run = self.catalog("-r", "-o", "site", "maps")
                self.assertEqual(run.returncode, 2, run.stderr)
                message = run.stderr.decode()
                self.assertTrue(message.startswith("keldormap: site"), message)
                self.assertIn(named, message)
                if case != "no marker":
                    self.assertIn("not written by a catalog run", message)
                self.assertEqual(tree(self.path("site")), before)
                self.assertEqual(self.beside(), ["manifest.json", "maps", "site"])

    def test_a_map_inside_the_folder_is_refused(self):
        # The maps were found inside the folder: replacing it would lose them.
        os.rename(self.path("maps"), self.path("pub"))
        before = tree(self.path("pub"))
        for arguments in (("-r", "-o", "pub", "pub"), ("-o", "pub", "pub/alpha.pud")):
            with self.subTest(arguments=arguments):
                run = self.catalog(*arguments)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(b"and no .keldormap-catalog, the list that a catalog run keeps",
                              run.stderr)
                self.assertEqual(tree(self.path("pub")), before)
        # A site that a run made, holding a map put there since: refused too,
        # as a map inside the folder.
        self.assertEqual(self.catalog("-o", "site", "pub/alpha.pud").returncode, 0)
        os.rename(self.path("pub", "alpha.pud"), self.path("site", "maps", "alpha.pud"))
        run = self.catalog("-o", "site", "site/maps/alpha.pud")
        self.assertEqual(run.returncode, 2)
        self.assertIn(b"site/maps/alpha.pud", run.stderr)

    def test_a_map_listed_in_the_site_is_refused(self):
        # A map that the marker lists (as a later run may write downloads)
        # is still one of the maps inside the folder.
        self.assertEqual(self.catalog("-o", "site", "maps/alpha.pud").returncode, 0)
        marker = self.path("site", ".keldormap-catalog")
        with open(marker, "rb") as file:
            lines = file.read().split(b"\n")[:-1]
        with open(marker, "wb") as file:
            file.write(b"\n".join(lines[:2] + sorted(lines[2:] + [b"alpha.pud"])) + b"\n")
        shutil.copy(self.path("maps", "alpha.pud"), self.path("site", "alpha.pud"))
        before = tree(self.path("site"))
        # By its path, through a link to the site's folder, and as a link
        # to it from outside: each the same map inside.
        os.symlink("site", self.path("via"))
        os.symlink("site/alpha.pud", self.path("alias.pud"))
        for operand in ("site/alpha.pud", "via/alpha.pud", "alias.pud"):
            with self.subTest(operand=operand):
                run = self.catalog("-o", "site", operand)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr.decode().split("\n")[0],
                                 f"keldormap: {operand}: a map inside the site's folder site, "
                                 "which is replaced whole: give -o a folder that holds no map")
                self.assertEqual(tree(self.path("site")), before)

    def test_the_folder_keeps_its_owner_group_mode_and_access_lists(self):
        self.assertEqual(self.catalog("-r", "-o", "www", "maps").returncode, 1)
        os.chown(self.path("www"), OTHER_UID, OTHER_UID)
        os.chmod(self.path("www"), 0o2750)
        subprocess.run(["setfacl", "-m", f"u:{READER_UID}:rx", self.path("www")], check=True)
        subprocess.run(["setfacl", "-d", "-m", f"u:{READER_UID}:rx", self.path("www")],
                       check=True)

        def attributes():
            status = os.stat(self.path("www"))
            acl = subprocess.run(["getfacl", "-cp", self.path("www")], check=True,
                                 capture_output=True).stdout
            return status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode), acl

        before = attributes()
        self.assertIn(f"default:user:{READER_UID}:r-x".encode(), before[3])
        self.assertEqual(self.catalog("-o", "www", "maps/alpha.pud").returncode, 0)
        self.assertEqual(attributes(), before)
        # What the run made inside got the folder's group and its default
        # access list, as a file made in the old folder would have.
        page = self.path("www", "index.html")
        self.assertEqual(os.stat(page).st_gid, OTHER_UID)
        self.assertIn(f"user:{READER_UID}:r-x".encode(),
                      subprocess.run(["getfacl", "-cp", page], check=True,
                                     capture_output=True).stdout)
        # And the user the list names, and only by it, can read the new site.
        os.chmod(self.work, 0o755)
        read = subprocess.run(["setpriv", f"--reuid={READER_UID}", f"--regid={READER_UID}",
                               "--clear-groups", "--", "cat", page], capture_output=True)
        self.assertEqual(read.returncode, 0, read.stderr)

    def test_a_folder_without_access_lists_gets_none_from_its_parent(self):
        # The new folder is made in the parent, whose default list it would
        # take: the site it replaces had none, and so has the new one.
        os.mkdir(self.path("given"))
        subprocess.run(["setfacl", "-d", "-m", f"u:{READER_UID}:rx", self.path("given")],
                       check=True)
        self.assertEqual(self.catalog("-o", "given/www", "maps/alpha.pud").returncode, 0)
        subprocess.run(["setfacl", "-b", "-k", self.path("given", "www")], check=True)
        self.assertEqual(self.catalog("-o", "given/www", "maps/alpha.pud").returncode, 0)
        listed = subprocess.run(["getfacl", "-cp", self.path("given", "www")], check=True,
                                capture_output=True, text=True).stdout
        # The owner's, the group's and the others' entries alone: no named
        # user, no mask, no default.
        self.assertEqual([line.split(":")[0] for line in listed.splitlines() if line],
                         ["user", "group", "other"], listed)

    def test_a_site_that_cannot_be_removed_whole_is_refused_before_anything_changes(self):
        # The user's site, but for one folder of it that another user owns:
        # its files could not go with the old site. The run says which
        # folder, changes nothing and leaves nothing beside.
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        for top, folders, names in os.walk(self.work):
            for name in folders + names:
                os.lchown(os.path.join(top, name), OTHER_UID, OTHER_UID)
        os.chown(self.work, OTHER_UID, OTHER_UID)
        held = sorted(glob.glob(self.path("site", "maps", "*", "*")))[0]
        os.chown(held, 0, 0)
        os.chmod(held, 0o755)
        before = tree(self.path("site"))
        run = subprocess.run(["setpriv", f"--reuid={OTHER_UID}", f"--regid={OTHER_UID}",
                              "--clear-groups", "--", ARGS.keldormap, "catalog", "-r", "-o",
                              "site", "maps"], cwd=self.work, capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 2, run.stderr)
        shown = os.path.relpath(held, self.work)
        self.assertEqual(run.stderr.decode(),
                         f"keldormap: {shown}/: Permission denied: what it holds cannot be "
                         "removed with the old site, which the new one replaces whole: let this "
                         "user change it, or give -o another folder\n")
        self.assertEqual(tree(self.path("site")), before)
        self.assertEqual(self.beside(), ["manifest.json", "maps", "site"])

    def test_a_new_folder_put_out_of_its_place_as_it_is_made_is_left_alone(self):
        """A link, or another user's folder, put in the place of the new
        site's folder between its making and its opening is neither followed
        nor written into, nor removed: status 2, one line that says so, and
        the earlier site as it was."""
        self.assertEqual(self.catalog("-o", "site", "maps/alpha.pud").returncode, 0)
        before = tree(self.path("site"))
        os.mkdir(self.path("outside"))
        for case, replaced in (("a link", "link:outside"),
                               ("another user's folder", f"owner:{OTHER_UID}")):
            with self.subTest(case=case):
                run = self.catalog(
                    "-o", "site", "maps/alpha.pud",
                    env={"LD_PRELOAD": ARGS.shim, "ASAN_OPTIONS": "verify_asan_link_order=0",
                         "KELDORSCAN_FAULT_REPLACE_MADE_FOLDER": "*/.site.new-*",
                         "KELDORSCAN_FAULT_REPLACE_WITH": replaced})
                self.assertEqual(run.returncode, 2, run.stderr)
                said = re.fullmatch(r"keldormap: \./(\.site\.new-[0-9]+-[0-9a-f]+): not the folder "
                                    r"this run made, which something put in its place: the site "
                                    r"in site is left as it was\n", run.stderr.decode())
                self.assertIsNotNone(said, run.stderr)
                planted = self.path(said.group(1))
                self.assertEqual(tree(self.path("outside")), {})
                self.assertEqual(tree(self.path("site")), before)
                if replaced.startswith("link:"):
                    self.assertEqual(os.readlink(planted), "outside")
                    os.unlink(planted)
                else:
                    self.assertEqual(os.lstat(planted).st_uid, OTHER_UID)
                    self.assertEqual(os.listdir(planted), [])
                    os.rmdir(planted)
                self.assertEqual(self.beside(), ["manifest.json", "maps", "outside", "site"])

    def test_a_new_folder_taken_away_as_it_is_made_is_made_again(self):
        """Another run's clean-up of the folders that killed runs left may
        remove the new site's folder between its making and its locking: the
        run makes another and goes through, the site whole and nothing left
        beside it."""
        self.assertEqual(self.catalog("-o", "site", "maps/alpha.pud").returncode, 0)
        expected = tree(self.path("site"))
        os.rename(self.path("site"), self.path("expected"))
        self.assertEqual(self.catalog("-o", "site", "maps/solo.pud").returncode, 0)
        run = self.catalog(
            "-o", "site", "maps/alpha.pud",
            env={"LD_PRELOAD": ARGS.shim, "ASAN_OPTIONS": "verify_asan_link_order=0",
                 "KELDORSCAN_FAULT_REPLACE_MADE_FOLDER": "*/.site.new-*",
                 "KELDORSCAN_FAULT_REPLACE_WITH": "removed"})
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        made = tree(self.path("site"))
        # (The marker records its files' inodes and times, which differ.)
        for site in (made, expected):
            site.pop(".keldormap-catalog")
        self.assertEqual(made, expected)
        shutil.rmtree(self.path("expected"))
        self.assertEqual(self.beside(), ["manifest.json", "maps", "site"])

    def test_a_run_that_finds_no_maps_leaves_the_site(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        before = tree(self.path("site"))
        os.mkdir(self.path("empty"))
        cases = [
            (("-r", "-o", "site", "empty"), "keldormap: no maps found: the site in site is left "
                                            "as it was\n"),
            (("-r", "-o", "site", "typo"), "keldormap: typo: No such file or directory\n"
                                           "keldormap: no map could be read: the site in site "
                                           "is left as it was\n"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                run = self.catalog(*arguments)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr.decode(), message)
                self.assertEqual(tree(self.path("site")), before)
                self.assertEqual(self.beside(), ["empty", "manifest.json", "maps", "site"])

    def test_dot_and_a_mount_point_are_refused_with_what_to_give_instead(self):
        os.mkdir(self.path("mounted"))
        cases = [
            (".", "keldormap: .: the site's folder is replaced whole by a rename, which cannot "
                  "move '.', '..' or '/': give a folder by its own name, such as -o site\n"),
            ("maps/..", "keldormap: maps/..: the site's folder is replaced whole by a rename, "
                        "which cannot move '.', '..' or '/': give a folder by its own name, "
                        "such as -o site\n"),
            ("mounted", "keldormap: mounted: is a mount point, which a rename cannot replace: "
                        "give a folder inside it, such as -o mounted/site\n"),
        ]
        for target, message in cases:
            with self.subTest(target=target):
                run = subprocess.run(
                    ["unshare", "--mount", "sh", "-c",
                     'mount -t tmpfs none mounted && exec "$@"', "sh", ARGS.keldormap,
                     "catalog", "-o", target, "maps/alpha.pud"],
                    cwd=self.work, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr.decode(), message)
                self.assertEqual(self.beside(), ["manifest.json", "maps", "mounted"])

    def start_waiting_run(self, *arguments, env=None, wrapper=()):
        """A run whose second map is a pipe that no one writes: it waits
        there, its first map written into the new site, until it is
        stopped."""
        if not os.path.exists(self.path("waits.pud")):
            os.mkfifo(self.path("waits.pud"))
        return subprocess.Popen([*wrapper, ARGS.keldormap, *arguments], cwd=self.work,
                                stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env={**os.environ, **(env or {})})

    @staticmethod
    def waits_for_a_writer(pid):
        """Whether a thread of the process waits in the open of a pipe."""
        tasks = f"/proc/{pid}/task"
        try:
            for task in os.listdir(tasks):
                with open(os.path.join(tasks, task, "wchan"), encoding="utf-8") as wchan:
                    if wchan.read() == "wait_for_partner":
                        return True
        except FileNotFoundError:
            pass
        return False

    def wait_for(self, pattern):
        deadline = time.monotonic() + 30
        while not glob.glob(self.path(pattern)):
            self.assertLess(time.monotonic(), deadline, f"nothing matches {pattern}")
            time.sleep(0.01)

    def test_a_run_ended_by_a_signal_removes_its_new_folder(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        old = tree(self.path("site"))
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                run = self.start_waiting_run("catalog", "-j", "1", "-o", "site",
                                             "maps/alpha.pud", "waits.pud")
                try:
                    self.wait_for(".site.new-*/maps/*/alpha-*/index.html")
                    run.send_signal(number)
                    self.assertEqual(run.wait(timeout=30), -number)
                finally:
                    run.kill()
                    run.wait()
                self.assertEqual(tree(self.path("site")), old)
                self.assertEqual(self.beside(), ["manifest.json", "maps", "site", "waits.pud"])

    def test_a_run_short_of_open_files_ended_by_a_signal_removes_its_new_folder(self):
        # Short of open files, the walk that removes the folder may find no
        # descriptor left: what the run made goes all the same. (From a limit
        # where the run fails before it waits, to one with descriptors to
        # spare.)
        skip_in_the_sanitizer_build(self)
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        old = tree(self.path("site"))
        stopped = 0
        for nofile in range(8, 17):
            with self.subTest(nofile=nofile):
                run = self.start_waiting_run("catalog", "-j", "1", "-o", "site",
                                             "maps/alpha.pud", "waits.pud",
                                             wrapper=("prlimit", f"--nofile={nofile}"))
                try:
                    # Until it fails, or waits to open the pipe, whatever of
                    # its first map it could write.
                    deadline = time.monotonic() + 30
                    while run.poll() is None and not self.waits_for_a_writer(run.pid):
                        self.assertLess(time.monotonic(), deadline)
                        time.sleep(0.01)
                    if run.poll() is None:
                        run.send_signal(signal.SIGTERM)
                        self.assertEqual(run.wait(timeout=30), -signal.SIGTERM)
                        stopped += 1
                    else:
                        self.assertEqual(run.returncode, 2)
                finally:
                    run.kill()
                    run.wait()
                self.assertEqual(tree(self.path("site")), old)
                self.assertEqual(self.beside(), ["manifest.json", "maps", "site", "waits.pud"])
        self.assertGreater(stopped, 4)

    def test_the_new_site_reaches_the_disk_before_the_swap_and_the_swap_after(self):
        # Traced: the flush of the new folder's file system, the rename that
        # swaps it in, and the flush of the folder that holds the site, in
        # that order; a power loss leaves the old site or the new, whole.
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        for jobs in ("1", "4"):
            with self.subTest(jobs=jobs):
                log = self.path("trace")
                run = self.catalog("-r", "-j", jobs, "--title", "Again " + jobs, "-o", "site",
                                   "maps", wrapper=("strace", "-f", "-y", "-qq", "-o", log, "-e",
                                                    "trace=fsync,fdatasync,syncfs,sync,rename,"
                                                    "renameat,renameat2"))
                self.assertEqual(run.returncode, 1, run.stderr)
                with open(log, encoding="utf-8", errors="replace") as trace:
                    calls = [re.sub(r"^\d+ +", "", line) for line in trace.read().splitlines()]
                os.unlink(log)
                work = re.escape(os.path.realpath(self.work))
                new = work + r"/\.site\.new-\d+-[0-9a-f]+"

                def first(pattern, after=-1):
                    for index in range(after + 1, len(calls)):
                        if re.fullmatch(pattern, calls[index]):
                            return index
                    self.fail(f"no {pattern} after call {after} in {calls}")

                flushed = first(rf"syncfs\(\d+<{new}>\) += 0")
                swapped = first(rf'renameat2\(AT_FDCWD<{work}>, "(\./)?\.site\.new-\d+-[0-9a-f]+", '
                                rf'AT_FDCWD<{work}>, "site", RENAME_EXCHANGE\) += 0', flushed)
                first(rf"fsync\(\d+<{work}>\) += 0", swapped)
                # Nothing of the new site is renamed into place before it is
                # on the disk.
                self.assertFalse([call for call in calls[:flushed] if "rename" in call], calls)

    def test_the_next_run_removes_what_a_killed_run_left(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        # A folder of that name that is not a run's (no marker) is not
        # touched.
        os.mkdir(self.path(".site.new-mine"))
        runs = []
        try:
            for count in (2, 3):
                runs.append(self.start_waiting_run("catalog", "-j", "1", "-o", "site",
                                                   "maps/alpha.pud", "waits.pud"))
                deadline = time.monotonic() + 30
                # The new folders that hold a page of alpha (a map has more
                # than one page: count folders, not pages).
                while len({page.split("/maps/")[0] for page in
                           glob.glob(self.path(".site.new-*/maps/*/alpha-*/index.html"))}) < count - 1:
                    self.assertLess(time.monotonic(), deadline, "a run wrote no page")
                    time.sleep(0.01)
            # Runs still at work keep their folders: they are locked.
            self.assertEqual(self.catalog("-o", "site", "maps/alpha.pud").returncode, 0)
            self.assertEqual(len(glob.glob(self.path(".site.new-*"))), 3)
        finally:
            for run in runs:
                run.kill()
                run.wait()
        # Killed, they leave their folders, which the next run removes,
        # whatever they hold: one half removed, without its marker, and an
        # old site moved aside when the power went.
        for left in (".site.new-99999-abc", ".site.new-99998-1f.old"):
            os.makedirs(self.path(left, "maps", "0a"))
            with open(self.path(left, "maps", "0a", "page.html"), "w") as page:
                page.write("half")
        self.assertEqual(self.catalog("-o", "site", "maps/alpha.pud").returncode, 0)
        self.assertEqual(self.beside(), [".site.new-mine", "manifest.json", "maps", "site",
                                         "waits.pud"])

    def test_an_output_ended_by_a_signal_leaves_no_temporary_file(self):
        # Without unnamed files the output has a name while it is written;
        # a terminating signal removes it.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                with open(self.path("out.json"), "w") as old:
                    old.write("old")
                run = self.start_waiting_run(
                    "info", "-j", "1", "-o", "out.json", "maps/alpha.pud", "waits.pud",
                    env={"LD_PRELOAD": ARGS.shim, "ASAN_OPTIONS": "verify_asan_link_order=0",
                         "KELDORSCAN_FAULT_NO_TMPFILE": "1"})
                try:
                    self.wait_for(".keldormap-*")
                    run.send_signal(number)
                    self.assertEqual(run.wait(timeout=30), -number)
                finally:
                    run.kill()
                    run.wait()
                self.assertEqual(glob.glob(self.path(".keldormap-*")), [])
                with open(self.path("out.json")) as kept:
                    self.assertEqual(kept.read(), "old")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--shim", required=True)
    ARGS, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        sys.exit("catalog_folder_test.py runs as root: it makes folders of other users")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
