"""keldormap catalog as a program: what a run leaves in the site's folder and
beside it, when it succeeds, fails or is stopped, and what it shows on the
error output, on a terminal and elsewhere.

  catalog_run_test.py --keldormap BIN --maker BIN --shim LIB

The maps come from the project's fixture builder (make_catalog_maps); the
fault shim (LD_PRELOAD) fails the reads of a file where a test needs it.
"""
import argparse
import fcntl
import glob
import html
import json
import os
import pty
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import jsonschema

ARGS = None
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                       "keldormap-info.schema.json"), encoding="utf-8") as schema:
    INFO_SCHEMA = json.load(schema)


def site_files(folder):
    """Every file of a site folder, by its path below it, with its bytes;
    the marker's list without the records of the files (their inodes and
    times), which differ from one site to another, and the maps' stamps
    without their numbers, which a map has only once it has settled."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, folder)] = file.read()
    if ".keldormap-catalog" in files:
        files[".keldormap-catalog"] = b"\n".join(
            line.split(b"\t")[0] for line in files[".keldormap-catalog"].split(b"\n"))
    if ".keldormap-catalog-stamps" in files:
        files[".keldormap-catalog-stamps"] = b""
    return files


def map_folder(stem):
    """The folder of a map's files: the stem, in a folder named by two
    hexadecimal digits of the 64-bit FNV-1a hash of the stem, worked out
    here on its own."""
    value = 0xcbf29ce484222325
    for byte in stem.encode():
        value = ((value ^ byte) * 0x100000001b3) % (1 << 64)
    return os.path.join("maps", f"{value & 0xff:02x}", stem)


def map_file(site, stem, name):
    return os.path.join(site, map_folder(stem), name)


def address_path(address):
    """The path below the site that a relative address of it names."""
    return os.path.normpath(urllib.parse.unquote(address, errors="surrogateescape"))


class CatalogRunTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="keldormap-catalog-run-")
        subprocess.run([ARGS.maker, self.work], check=True)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def wait_for_a_page(self, stem):
        """Until a run's unfinished site holds the page of a map whose stem
        the pattern `stem` matches."""
        deadline = time.monotonic() + 60
        while not glob.glob(os.path.join(self.work, ".site.new-*", "maps", "*", stem,
                                         "index.html")):
            self.assertLess(time.monotonic(), deadline, "the run wrote no page")
            time.sleep(0.005)

    def catalog(self, *arguments, wrapper=(), faults=None):
        """A run; with `faults`, the fault shim's variables, under the shim."""
        env = None
        if faults:
            env = {**os.environ, "LD_PRELOAD": ARGS.shim,
                   "ASAN_OPTIONS": "verify_asan_link_order=0", **faults}
        return subprocess.run([*wrapper, ARGS.keldormap, "catalog", *arguments], cwd=self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, env=env)

    def test_same_site_whatever_the_number_of_jobs(self):
        one = self.catalog("-r", "-j", "1", "-o", "one", "maps")
        many = self.catalog("-r", "-j", "8", "-o", "many", "maps")
        self.assertEqual(one.returncode, 1, one.stderr)
        self.assertEqual(many.returncode, 1, many.stderr)
        self.assertEqual(one.stderr, many.stderr)
        self.assertEqual(site_files(os.path.join(self.work, "one")),
                         site_files(os.path.join(self.work, "many")))

    def test_an_index_of_many_maps_has_each_row_once_in_order(self):
        # More maps than the index makes rows of at a time, and more than
        # 128 a job (-j 1: 6 maps a job, -j 3: 2), in a number that no count
        # of maps a job divides: its parts join in order, whatever the
        # number of jobs, and catalog.json holds every map.
        os.mkdir(os.path.join(self.work, "many"))
        names = [f"m{number:04d}.pud" for number in range(389)]
        for name in names:
            shutil.copy(os.path.join(self.work, "maps", "alpha.pud"),
                        os.path.join(self.work, "many", name))
        # One job takes several maps, or one each: the same site.
        sites = []
        for jobs in ("1", "3", "7"):
            self.assertEqual(self.catalog("-r", "-j", jobs, "-o", "site" + jobs, "many").returncode,
                             0)
            sites.append(site_files(os.path.join(self.work, "site" + jobs)))
            listed = [json.loads(line)["path"] for line in
                      sites[-1]["catalog.json"].decode().splitlines()]
            self.assertEqual(listed, names, jobs)
        self.assertEqual(sites[0], sites[1])
        self.assertEqual(sites[0], sites[2])
        # A hundred rows a page: index.html, page-2.html and page-3.html, in
        # order, each linked to the next.
        shown = []
        for number, name in enumerate(["index.html", "page-2.html", "page-3.html",
                                       "page-4.html"]):
            page = sites[0][name].decode()
            self.assertEqual(page.count("<tr"), min(100, len(names) - 100 * number) + 1)
            shown += [html.unescape(name.replace("<wbr>", "")) for name in
                      re.findall(r'<th scope="row" class="name"><a href="[^"]*">(.*?)</a>', page)]
            self.assertEqual(number < 3, f'href="page-{number + 2}.html">Next page</a>' in page)
            self.assertTrue(page.endswith("</main>\n</body>\n</html>\n"))
        self.assertEqual(shown, names)
        self.assertNotIn("page-5.html", sites[0])
        # A run over that site, its catalog.json read in parts: every map's
        # files are taken from it.
        site = os.path.join(self.work, "site7")

        def inodes():
            return {name: os.stat(os.path.join(site, name)).st_ino for name in site_files(site)
                    if name.startswith("maps/")}

        before = inodes()
        self.assertEqual(self.catalog("-r", "-j", "7", "-o", "site7", "many").returncode, 0)
        self.assertEqual(inodes(), before)
        self.assertEqual(len(before), 3 * len(names))  # its page, picture and download

    def test_a_new_run_replaces_the_site_whole(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        first = site_files(os.path.join(self.work, "site"))
        self.assertEqual(self.catalog("-o", "site", "maps/alpha.pud").returncode, 0)
        second = site_files(os.path.join(self.work, "site"))
        # Only the one map's files are left, and nothing is left beside the site.
        self.assertEqual(sum(name.endswith(".html") for name in second), 2)
        self.assertLess(len(second), len(first))
        self.assertEqual(sorted(os.listdir(self.work)), ["manifest.json", "maps", "site"])

    def test_run_that_fails_leaves_the_old_site_as_it_was(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        old = site_files(os.path.join(self.work, "site"))
        # No file may grow past 4,000 bytes, so the map pages cannot be
        # written: the run fails part way.
        run = self.catalog("-r", "-o", "site", "maps", wrapper=("prlimit", "--fsize=4000"))
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn(b"File too large", run.stderr)
        self.assertEqual(site_files(os.path.join(self.work, "site")), old)
        # A run that ends by itself takes its unfinished site away.
        self.assertEqual(sorted(os.listdir(self.work)), ["manifest.json", "maps", "site"])

    def test_a_run_stopped_at_any_moment_leaves_one_site_whole_and_one_line(self):
        """SIGINT, SIGTERM or SIGHUP at a random moment of a run at -j 1 and
        -j 6, many times: the site is the old one or the new one, whole;
        nothing is left beside it; the only line says the run was stopped
        (or, once the run is over, the run's own lines)."""
        corpus = os.path.join(self.work, "corpus")
        os.mkdir(corpus)
        sources = sorted(glob.glob(os.path.join(self.work, "maps", "*.pud")))
        for copy in range(40):
            for source in sources:
                shutil.copy(source, os.path.join(corpus, f"{copy:02d}-{os.path.basename(source)}"))
        site = os.path.join(self.work, "site")
        expected = {}
        for title in ("A", "B"):
            run = self.catalog("-r", "--title", title, "-o", f"reference-{title}", "corpus")
            self.assertEqual(run.returncode, 1, run.stderr)
            expected[title] = site_files(os.path.join(self.work, f"reference-{title}"))
            finished = run.stderr
        shutil.copytree(os.path.join(self.work, "reference-A"), site)
        current = "A"
        # How long a whole run takes here, to pick moments within it.
        started = time.monotonic()
        self.assertEqual(self.catalog("-r", "--title", "B", "-o", "scratch", "corpus").returncode, 1)
        whole = time.monotonic() - started
        allowed = set(finished.splitlines(keepends=True)) | {
            b"keldormap: site: made with another --title: every map is made anew\n"}
        randomness = random.Random(27)
        signals = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
        for jobs in ("1", "6"):
            for trial in range(20):
                other = "B" if current == "A" else "A"
                number = randomness.choice(signals)
                moment = randomness.uniform(0, whole * 1.1)
                with self.subTest(jobs=jobs, trial=trial, signal=number.name,
                                  moment=round(moment, 3)):
                    run = subprocess.Popen([ARGS.keldormap, "catalog", "-r", "-j", jobs,
                                            "--title", other, "-o", "site", "corpus"],
                                           cwd=self.work, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    time.sleep(moment)
                    run.send_signal(number)
                    _, errors = run.communicate(timeout=60)
                    now = site_files(site)
                    self.assertIn(now, (expected["A"], expected["B"]))
                    became, was = "A" if now == expected["A"] else "B", current
                    current = became
                    said = errors.splitlines(keepends=True)
                    stop = (b"keldormap: the run was stopped: the site in site is as it was\n"
                            if became == was else
                            b"keldormap: the run was stopped: the new site is in site\n")
                    if run.returncode == -number and (said[-1:] == [stop] or became == was):
                        # The lines a whole run says, as far as it came,
                        # then one line; none if the site was not begun.
                        if said:
                            self.assertEqual(said[-1], stop, errors)
                            self.assertLessEqual(set(said[:-1]), allowed, errors)
                    elif run.returncode == -number:
                        # Stopped once all was done, the old site gone: the
                        # run's own lines.
                        self.assertLessEqual(set(said), allowed, errors)
                    else:
                        self.assertEqual(run.returncode, 1, errors)
                        self.assertLessEqual(set(said), allowed, errors)
                        self.assertEqual(became, other)
                    self.assertEqual(sorted(os.listdir(self.work)),
                                     ["corpus", "manifest.json", "maps", "reference-A",
                                      "reference-B", "scratch", "site"])
        # Whatever the moments above happened to hit, a signal that surely
        # comes while the new site is made: the last map is a pipe that no
        # one writes, so the run waits there, the other maps' pages written.
        waits = os.path.join(self.work, "waits.pud")
        os.mkfifo(waits)
        for jobs in ("1", "6"):
            for number in signals:
                with self.subTest(jobs=jobs, signal=number.name, moment="while it waits"):
                    other = "B" if current == "A" else "A"
                    run = subprocess.Popen([ARGS.keldormap, "catalog", "-r", "-j", jobs,
                                            "--title", other, "-o", "site", "corpus",
                                            "waits.pud"],
                                           cwd=self.work, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    try:
                        self.wait_for_a_page("*")
                        run.send_signal(number)
                        _, errors = run.communicate(timeout=60)
                    finally:
                        run.kill()
                        run.wait()
                    self.assertEqual(run.returncode, -number, errors)
                    self.assertEqual(site_files(site), expected[current])
                    said = errors.splitlines(keepends=True)
                    self.assertEqual(
                        said[-1:],
                        [b"keldormap: the run was stopped: the site in site is as it was\n"],
                        errors)
                    self.assertLessEqual(set(said[:-1]), allowed, errors)
                    self.assertEqual(sorted(os.listdir(self.work)),
                                     ["corpus", "manifest.json", "maps", "reference-A",
                                      "reference-B", "scratch", "site", "waits.pud"])
        os.unlink(waits)

    def test_a_run_stopped_while_nobody_reads_its_error_output_ends_all_the_same(self):
        # Three hundred damaged maps, a line each, into a pipe of one page
        # that nobody reads: the run waits on its error output when the
        # signal comes, and ends by it all the same, the site as it was.
        corpus = os.path.join(self.work, "corpus")
        os.mkdir(corpus)
        for copy in range(300):
            shutil.copy(os.path.join(self.work, "maps", "damaged.pud"),
                        os.path.join(corpus, f"{copy:03d}.pud"))
        self.assertEqual(self.catalog("-r", "-o", "site", "corpus").returncode, 1)
        old = site_files(os.path.join(self.work, "site"))
        read, write = os.pipe()
        fcntl.fcntl(write, fcntl.F_SETPIPE_SZ, 4096)
        run = subprocess.Popen([ARGS.keldormap, "catalog", "-r", "-j", "2", "--title", "Other",
                                "-o", "site", "corpus"], cwd=self.work, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=write)
        os.close(write)
        try:
            time.sleep(1)
            run.send_signal(signal.SIGTERM)
            self.assertEqual(run.wait(timeout=30), -signal.SIGTERM)
        finally:
            run.kill()
            run.wait()
            os.close(read)
        self.assertEqual(site_files(os.path.join(self.work, "site")), old)
        self.assertEqual(sorted(os.listdir(self.work)), ["corpus", "manifest.json", "maps", "site"])

    def test_run_killed_part_way_leaves_the_old_site_as_it_was(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        old = site_files(os.path.join(self.work, "site"))
        # The second map is a pipe that no one writes: the run waits there,
        # its first map written into the new site, until it is killed.
        os.mkfifo(os.path.join(self.work, "waits.pud"))
        run = subprocess.Popen([ARGS.keldormap, "catalog", "-j", "1", "-o", "site",
                                "maps/alpha.pud", "waits.pud"], cwd=self.work,
                               stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait_for_a_page("alpha-*")
        finally:
            run.kill()
            run.wait()
        self.assertEqual(site_files(os.path.join(self.work, "site")), old)

    def test_names_and_addresses_do_not_depend_on_how_the_operand_is_spelled(self):
        spellings = ["maps", "./maps/", os.path.join(self.work, "maps"),
                     os.path.join(self.work, "maps") + "//"]
        sites = []
        for number, operand in enumerate(spellings):
            run = self.catalog("-r", "-o", f"site{number}", operand)
            self.assertEqual(run.returncode, 1, run.stderr)
            sites.append(site_files(os.path.join(self.work, f"site{number}")))
        # The same site, byte for byte, however the folder was named.
        for other in sites[1:]:
            self.assertEqual(other, sites[0])
        # Named below the operand; the folders as typed are nowhere.
        with open(os.path.join(self.work, "site0", "catalog.json"), encoding="utf-8") as catalog:
            names = sorted(json.loads(line)["path"] for line in catalog)
        self.assertIn("north/same.pud", names)
        self.assertIn("alpha.pud", names)
        for name, content in sites[2].items():
            self.assertNotIn(self.work.encode(), content, name)
            self.assertNotIn(b"maps/north", content, name)
        # A file operand is named by its file name.
        run = self.catalog("-o", "one", os.path.join(self.work, "maps", "north", "same.pud"))
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(self.work, "one", "catalog.json"), encoding="utf-8") as catalog:
            self.assertEqual(json.loads(catalog.readline())["path"], "same.pud")

    def test_each_map_is_downloadable_with_its_info_object_beside_its_page(self):
        self.assertEqual(self.catalog("-r", "--map-json", "-o", "site", "maps").returncode, 1)
        site = os.path.join(self.work, "site")
        with open(os.path.join(site, "catalog.json"), encoding="utf-8") as catalog:
            lines = [json.loads(line) for line in catalog]
        pages = sorted(glob.glob(os.path.join(site, "maps", "*", "*", "index.html")))
        self.assertEqual(len(pages), len(lines))
        for entry in lines:
            with open(os.path.join(self.work, "maps", entry["path"]), "rb") as original:
                source = original.read()
            stem = self.stem_of(site, entry["path"])
            # Saved under the map's own name, from disk and over HTTP: the
            # last part of its address.
            own = os.path.basename(entry["path"])
            with open(map_file(site, stem, own), "rb") as copy:
                self.assertEqual(copy.read(), source, entry["path"])
            # catalog.json holds the summary and the addresses of the
            # map's files; the map's own file the whole object.
            with open(map_file(site, stem, "info.json"), encoding="utf-8") as info:
                whole = json.loads(info.read())
            # The whole object, as info writes it: valid by its schema.
            jsonschema.Draft202012Validator(INFO_SCHEMA).validate(whole)
            self.assertNotIn("units", entry)
            self.assertIn("units", whole)
            self.assertEqual({key: whole[key] for key in entry if key != "site"},
                             {key: entry[key] for key in entry if key != "site"})
            self.assertEqual(entry["site"], {
                "page": urllib.parse.quote(os.path.join(map_folder(stem), "index.html")),
                "picture": urllib.parse.quote(os.path.join(map_folder(stem), "picture.png")),
                "download": urllib.parse.quote(os.path.join(map_folder(stem), own))})
            for address in entry["site"].values():
                self.assertTrue(os.path.isfile(os.path.join(site, address_path(address))),
                                address)
            with open(map_file(site, stem, "index.html"), encoding="utf-8") as page:
                text = page.read()
                self.assertIn(f'href="{urllib.parse.quote(own)}"', text)
                self.assertIn('href="info.json"', text)
        # Without --map-json, no info object beside the pages, and no link to one.
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        files = site_files(site)
        self.assertEqual([name for name in files if name.endswith(".json")], ["catalog.json"])
        for name, content in files.items():
            if name.endswith(".html"):
                self.assertNotIn(b"info.json", content, name)
        # Without downloads: no copy, and no link to one.
        self.assertEqual(self.catalog("-r", "--no-downloads", "-o", "site", "maps").returncode, 1)
        files = site_files(site)
        self.assertEqual([name for name in files if name.endswith(".pud")], [])
        with open(os.path.join(site, "catalog.json"), encoding="utf-8") as catalog:
            self.assertEqual({json.loads(line)["site"]["download"] for line in catalog}, {None})
        self.assertEqual([name for name in files if name.endswith(".json")], ["catalog.json"])
        for name, content in files.items():
            if name.endswith(".html"):
                self.assertNotIn(b"Download,", content, name)

    def test_owners_files_on_every_page_and_a_change_of_them_remakes_the_pages(self):
        own = {name: os.path.join(self.work, name) for name in ("a.html", "b.html", "own.css")}
        for name, text in (("a.html", "<p>Header A {{top}}</p>"), ("b.html", "<p>Header B</p>"),
                           ("own.css", "body { margin: 3px; }\n")):
            with open(own[name], "w", encoding="utf-8") as fragment:
                fragment.write(text)
        run = self.catalog("-r", "--header", own["a.html"], "--footer", own["b.html"],
                           "--css", own["own.css"], "-o", "site", "maps")
        self.assertEqual(run.returncode, 1, run.stderr)
        site = os.path.join(self.work, "site")
        files = site_files(site)
        self.assertEqual(files["own.css"], b"body { margin: 3px; }\n")
        pages = [name for name in files if name.endswith(".html")]
        self.assertGreater(len(pages), 2)
        for name in pages:
            top = "../../../" if name.startswith("maps/") else ""
            self.assertIn(f"<p>Header A {top}</p>".encode(), files[name], name)
            self.assertIn(b"<p>Header B</p></div>\n</body>", files[name], name)
            self.assertIn(f'<link rel="stylesheet" href="{top}own.css">'.encode(), files[name])
        # Another header: no page of the earlier site is taken as it was.
        run = self.catalog("-r", "--header", own["b.html"], "-o", "site", "maps")
        self.assertEqual(run.returncode, 1, run.stderr)
        files = site_files(site)
        self.assertNotIn("own.css", files)
        for name in pages:
            self.assertNotIn(b"Header A", files[name], name)
            self.assertNotIn(b"own.css", files[name], name)
        # A fragment that cannot be read is a usage error that names it; the
        # site stays as it was.
        run = self.catalog("-r", "--footer", os.path.join(self.work, "none.html"), "-o", "site",
                           "maps")
        self.assertEqual(run.returncode, 2)
        self.assertIn(b"--footer: ", run.stderr)
        self.assertIn(b"none.html: No such file or directory", run.stderr)
        self.assertEqual(site_files(site), files)

    @staticmethod
    def stem_of(site, name):
        """The stem of the map page whose heading is `name`."""
        for page in glob.glob(os.path.join(site, "maps", "*", "*", "index.html")):
            with open(page, encoding="utf-8") as text:
                heading = re.search(r'<h1 class="name">(.*?)</h1>', text.read()).group(1)
            if html.unescape(heading.replace("<wbr>", "")) == name:
                return os.path.basename(os.path.dirname(page))
        raise AssertionError(f"no page for {name}")

    def test_every_link_and_picture_of_the_site_is_one_of_its_files(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        site = os.path.join(self.work, "site")
        files = site_files(site)
        targets = set()
        for name, content in files.items():
            if not name.endswith(".html"):
                continue
            for link in re.findall(rb'(?:href|src)="([^"#]+)', content):
                target = address_path(os.path.join(os.path.dirname(name),
                                                   html.unescape(link.decode())))
                self.assertIn(target, files, (name, link))
                targets.add(target)
        # Each map's files in its folder, as that folder's name says.
        for name in files:
            if name.startswith("maps/"):
                folder = os.path.dirname(name)
                self.assertEqual(folder, map_folder(os.path.basename(folder)), name)
        for part in ("index.html", "catalog.css", "catalog.js", "legend.png", "catalog.json"):
            self.assertIn(part, targets)
        self.assertEqual({name for name in files if name.startswith("maps/")} - targets, set())

    def test_title_on_the_index_and_every_page(self):
        run = self.catalog("-r", "--title", "Winter & <friends>", "-o", "site", "maps")
        self.assertEqual(run.returncode, 1, run.stderr)
        for name, content in site_files(os.path.join(self.work, "site")).items():
            if name.endswith(".html"):
                title = re.search(rb"<title>(.*?)</title>", content).group(1).decode()
                self.assertTrue(title.endswith("Winter &amp; &lt;friends&gt;"), (name, title))
        empty = self.catalog("--title", "", "-o", "site", "maps/alpha.pud")
        self.assertEqual(empty.returncode, 2)
        self.assertIn(b"--title needs a text", empty.stderr)

    def test_a_run_over_an_earlier_site_remakes_only_the_changed_maps(self):
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        site = os.path.join(self.work, "site")

        def inodes():
            # (The marker is written again once the old site is gone, and
            # may take the number of a file just removed.)
            return {name: os.stat(os.path.join(site, name)).st_ino for name in site_files(site)
                    if name != ".keldormap-catalog"}

        first = inodes()
        # One map changed in place, its size kept; one added; one removed.
        changed = os.path.join(self.work, "maps", "north", "same.pud")
        with open(changed, "r+b") as map_file:
            data = bytearray(map_file.read())
            position = data.index(b"Same name")
            data[position:position + 4] = b"SAME"
            map_file.seek(0)
            map_file.write(data)
        shutil.copy(os.path.join(self.work, "maps", "alpha.pud"),
                    os.path.join(self.work, "maps", "added.pud"))
        os.remove(os.path.join(self.work, "maps", "big.pud"))
        run = self.catalog("-r", "-o", "site", "maps")
        self.assertEqual(run.returncode, 1, run.stderr)
        # Said the same as a full run: the damaged map's line too.
        self.assertIn(b"maps/damaged.pud: 1 problem", run.stderr)
        second = inodes()
        stems = {self.stem_of(site, name) for name in ("north/same.pud", "added.pud")}
        for name, inode in second.items():
            own = name.startswith("maps/") and name.split("/")[2] in stems
            if own or not name.startswith("maps/"):
                # The changed and the new map's files, and the site's own, are new.
                self.assertNotEqual(first.get(name), inode, name)
            else:
                # Every other map's files are the earlier site's, linked.
                self.assertEqual(first.get(name), inode, name)
        self.assertFalse([name for name in second if "big-" in name])
        # And the site is the one a full run makes.
        self.assertEqual(self.catalog("-r", "-o", "full", "maps").returncode, 1)
        self.assertEqual(site_files(site), site_files(os.path.join(self.work, "full")))
        # Another title, or no downloads, changes every page: nothing is
        # taken; a second such run takes every map's files.
        for options in (("--title", "Other"), ("--no-downloads",)):
            with self.subTest(options=options):
                before = inodes()
                self.assertEqual(self.catalog("-r", *options, "-o", "site", "maps").returncode, 1)
                after = inodes()
                self.assertFalse(set(before.items()) & set(after.items()))
                self.assertEqual(self.catalog("-r", *options, "-o", "site", "maps").returncode, 1)
                again = inodes()
                self.assertEqual({name: again[name] for name in again if name.startswith("maps/")},
                                 {name: after[name] for name in after if name.startswith("maps/")})
                self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)

    def test_a_map_changed_while_it_is_read_its_size_kept_is_told_and_read_again(self):
        """A writer at work on a map while the run reads it, its size kept:
        the run says the file changed (status 1) and records no stamp of it,
        so that the next run reads it again."""
        site = os.path.join(self.work, "site")
        alpha = os.path.join(self.work, "maps", "alpha.pud")
        settled = os.stat(alpha).st_ctime_ns / 1e9 + 2.5
        time.sleep(max(0.0, settled - time.time()))
        run = self.catalog("-o", "site", "maps/alpha.pud",
                           faults={"KELDORSCAN_FAULT_CHANGE_ON_READ": "*/alpha.pud"})
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (1, "keldormap: maps/alpha.pud: the file changed while it was read\n"))
        with open(os.path.join(site, ".keldormap-catalog-stamps"), encoding="utf-8") as record:
            self.assertEqual(record.read(), "")

    def test_a_map_is_taken_unread_only_while_its_stamp_is_the_one_recorded(self):
        """A map whose file is as the earlier run recorded it (device, inode,
        size, modification and change time) is taken without being opened;
        one whose bytes changed, its size and modification time put back as
        touch -d puts them, is made anew, for its change time differs. A
        record of the stamps that does not parse makes every map anew, with
        one line that says why."""
        site = os.path.join(self.work, "site")
        maps = glob.glob(os.path.join(self.work, "maps", "**", "*.pud"), recursive=True)
        # A stamp is recorded only of a file last changed two seconds before.
        settled = max(os.stat(path).st_ctime_ns for path in maps) / 1e9 + 2.5
        time.sleep(max(0.0, settled - time.time()))
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        with open(os.path.join(site, ".keldormap-catalog-stamps"), encoding="utf-8") as record:
            recorded = {line.split(" ")[0]: line.split(" ")[1:] for line in record}
        for path in maps:
            status = os.stat(path)
            name = os.path.relpath(path, os.path.join(self.work, "maps"))
            page = map_folder(self.stem_of(site, name)) + "/index.html"
            self.assertEqual(recorded[page], [str(status.st_dev), str(status.st_ino),
                                              str(status.st_size), str(status.st_mtime_ns),
                                              f"{status.st_ctime_ns}\n"], name)
        changed = os.path.join(self.work, "maps", "north", "same.pud")
        before = os.stat(changed)
        with open(changed, "r+b") as map_file:
            data = map_file.read()
            map_file.seek(0)
            map_file.write(data.replace(b"Same name", b"SAME name"))
        subprocess.run(["touch", "-d", "@%d.%09d" % divmod(before.st_mtime_ns, 10**9), changed],
                       check=True)
        after = os.stat(changed)
        self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns))
        # Settled again: only its change time tells it changed.
        time.sleep(max(0.0, after.st_ctime_ns / 1e9 + 2.5 - time.time()))
        page = os.path.join(site, map_folder(self.stem_of(site, "north/same.pud")), "index.html")
        page_inode = os.stat(page).st_ino
        log = os.path.join(self.work, "trace")
        run = self.catalog("-r", "-o", "site", "maps",
                           wrapper=("strace", "-f", "-qq", "-o", log, "-e", "trace=open,openat"))
        self.assertEqual(run.returncode, 1, run.stderr)
        with open(log, encoding="utf-8", errors="replace") as trace:
            opened = re.findall(r'open(?:at)?\((?:AT_FDCWD, )?"(maps/[^"]*\.pud)", [^)]*\) = \d+',
                                trace.read())
        os.unlink(log)
        self.assertEqual(opened, ["maps/north/same.pud"])
        self.assertNotEqual(os.stat(page).st_ino, page_inode)
        with open(page, encoding="utf-8") as text:
            self.assertIn("SAME name", text.read())
        self.assertEqual(self.catalog("-r", "-o", "full", "maps").returncode, 1)
        self.assertEqual(site_files(site), site_files(os.path.join(self.work, "full")))
        # A record that a run could not have written.
        cases = {
            "a number short": lambda lines: [lines[0].rsplit(" ", 1)[0] + "\n", *lines[1:]],
            "a word for a number": lambda lines: [lines[0].replace(" ", " x", 1), *lines[1:]],
            "its last line without its end": lambda lines: [*lines[:-1], lines[-1].rstrip()],
        }
        for case, change in cases.items():
            with self.subTest(case=case):
                record = os.path.join(site, ".keldormap-catalog-stamps")
                with open(record, encoding="utf-8") as text:
                    lines = text.readlines()
                said = 1 if case != "its last line without its end" else len(lines)
                with open(record, "w", encoding="utf-8") as text:
                    text.writelines(change(lines))
                before = {name: os.stat(os.path.join(site, name)).st_ino
                          for name in site_files(site) if name.startswith("maps/")}
                run = self.catalog("-r", "-o", "site", "maps")
                self.assertEqual(run.returncode, 1)
                self.assertEqual([line for line in run.stderr.decode().splitlines()
                                  if "made anew" in line],
                                 [f"keldormap: site/.keldormap-catalog-stamps: line {said} is not "
                                  "as a catalog run writes it: every map is made anew"])
                self.assertFalse([name for name, inode in before.items()
                                  if os.stat(os.path.join(site, name)).st_ino == inode])
        # A record of far more maps than the run's, each line as a run
        # writes it, is read through: no map is made anew for it.
        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        with open(os.path.join(site, ".keldormap-catalog-stamps"), "a", encoding="utf-8") as text:
            text.writelines(f"maps/00/other-{number}/index.html 1 {number} 2 3 4\n"
                            for number in range(50000))
        run = self.catalog("-r", "-o", "site", "maps")
        self.assertEqual(run.returncode, 1)
        self.assertNotIn(b"made anew", run.stderr)

    def test_an_earlier_catalog_json_not_as_a_run_wrote_it(self):
        """A catalog.json that a run could not have written, or changed since
        the run wrote it (a map's row is taken from its line), makes every
        map anew, and one line says why; the site is the one a full run
        makes."""
        site = os.path.join(self.work, "site")

        def cut(lines, sound):
            lines[sound[0]] = lines[sound[0]][:len(lines[sound[0]]) // 2] + "\n"

        def other_hash(lines, sound):
            changed = json.loads(lines[sound[1]])
            changed["sha256"] = "0" * 64
            lines[sound[1]] = json.dumps(changed, separators=(",", ":")) + "\n"

        def other_description(lines, sound):
            changed = json.loads(lines[sound[1]])
            changed["description"] = "Not what the map holds"
            lines[sound[1]] = json.dumps(changed, separators=(",", ":")) + "\n"

        def reordered(lines, sound):
            entry = json.loads(lines[sound[2]])
            path = entry.pop("path")
            lines[sound[2]] = json.dumps({**entry, "path": path}, separators=(",", ":")) + "\n"

        def foreign_line(lines, sound):
            lines.append("not an object\n")

        def no_line_end(lines, sound):
            lines[-1] = lines[-1].rstrip("\n")

        # (change, the maps made anew by their line's number, or None for all,
        # and the line said)
        cases = {
            "a line cut short": (cut, None, "line 1 is not as a catalog run writes it"),
            "another digest": (other_hash, None, "changed since the earlier run"),
            "another description, the digest kept": (other_description, None,
                                                     "changed since the earlier run"),
            "its members in another order": (reordered, None,
                                             "line 3 is not as a catalog run writes it"),
            "a line that is no object": (foreign_line, None, "the line after the last"),
            "the last line without its end": (no_line_end, None, "the last line"),
        }
        for case, (change, remade, said) in cases.items():
            with self.subTest(case=case):
                shutil.rmtree(site, ignore_errors=True)
                self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
                with open(os.path.join(site, "catalog.json"), encoding="utf-8") as catalog:
                    lines = catalog.readlines()
                objects = [json.loads(line) for line in lines]
                sound = [index for index, entry in enumerate(objects) if "sha256" in entry]
                self.assertEqual(sound[:3], [0, 1, 2])
                count = len(lines)
                said = {"the line after the last": f"line {count + 1} is not as a catalog run "
                                                   "writes it",
                        "the last line": f"line {count} is not as a catalog run writes it"}.get(
                            said, said)
                change(lines, sound)
                with open(os.path.join(site, "catalog.json"), "w", encoding="utf-8") as catalog:
                    catalog.writelines(lines)
                before = {name: os.stat(os.path.join(site, name)).st_ino
                          for name in site_files(site)}
                run = self.catalog("-r", "-o", "site", "maps")
                self.assertEqual(run.returncode, 1)
                told = [line for line in run.stderr.decode().splitlines()
                        if "every map is made anew" in line]
                self.assertEqual(told, [] if said is None else
                                 [f"keldormap: site/catalog.json: {said}: every map is made anew"])
                after = {name: os.stat(os.path.join(site, name)).st_ino
                         for name in site_files(site)}
                stems = {self.stem_of(site, objects[index]["path"]): index
                         for index in range(len(objects)) if index in sound}
                for name, inode in after.items():
                    if name.startswith("maps/"):
                        own = remade is None or stems[name.split("/")[2]] in remade
                        self.assertEqual(before.get(name) != inode, own, name)
                self.assertEqual(self.catalog("-r", "-o", "full", "maps").returncode, 1)
                self.assertEqual(site_files(site), site_files(os.path.join(self.work, "full")))

    def test_an_earlier_index_there_but_not_read_says_why(self):
        """An index, catalog.json or record of the stamps that is there but
        cannot be read (the disk fails to read it, a folder stands in its
        place), or an index gone from a site, makes every map anew, and one
        line says why; a new or an empty folder says nothing."""
        site = os.path.join(self.work, "site")
        marker = os.path.join(site, ".keldormap-catalog")

        def folder_for(name):
            def change():
                os.unlink(os.path.join(site, name))
                os.mkdir(os.path.join(site, name))
                # Listed as a folder that a run made: the folder is still a
                # site that a run wrote, and is replaced.
                with open(marker, encoding="utf-8", errors="surrogateescape") as text:
                    lines = [name + "/\n" if line.split("\t")[0] == name else line
                             for line in text]
                with open(marker, "w", encoding="utf-8", errors="surrogateescape") as text:
                    text.writelines(lines)
            return change

        def unread(name):
            return {"KELDORSCAN_FAULT_FAIL_READS_OF": "site/" + name}

        # (what becomes of the earlier site, the shim's faults, the line)
        cases = {
            "an index that cannot be read": (None, unread("index.html"),
                                             "site/index.html: could not be read"),
            "a catalog.json that cannot be read": (None, unread("catalog.json"),
                                                   "site/catalog.json: could not be read"),
            "a record of the stamps that cannot be read": (
                None, unread(".keldormap-catalog-stamps"),
                "site/.keldormap-catalog-stamps: could not be read"),
            "a folder for the index": (folder_for("index.html"), None,
                                       "site/index.html: Is a directory"),
            "a folder for catalog.json": (folder_for("catalog.json"), None,
                                          "site/catalog.json: Is a directory"),
            "a folder for the record of the stamps": (
                folder_for(".keldormap-catalog-stamps"), None,
                "site/.keldormap-catalog-stamps: Is a directory"),
            "the index gone": (lambda: os.unlink(os.path.join(site, "index.html")), None,
                               "site/index.html: No such file or directory"),
        }
        self.assertEqual(self.catalog("-r", "-o", "full", "maps").returncode, 1)
        full = site_files(os.path.join(self.work, "full"))
        for case, (change, faults, said) in cases.items():
            with self.subTest(case=case):
                shutil.rmtree(site, ignore_errors=True)
                self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
                if change:
                    change()
                before = {name: os.stat(os.path.join(site, name)).st_ino
                          for name in site_files(site) if name.startswith("maps/")}
                run = self.catalog("-r", "-o", "site", "maps", faults=faults)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual([line for line in run.stderr.decode().splitlines()
                                  if "made anew" in line],
                                 [f"keldormap: {said}: every map is made anew"])
                self.assertFalse([name for name, inode in before.items()
                                  if os.stat(os.path.join(site, name)).st_ino == inode])
                self.assertEqual(site_files(site), full)
        # No earlier site: nothing to say.
        for folder in ("new", "empty"):
            with self.subTest(folder=folder):
                if folder == "empty":
                    os.mkdir(os.path.join(self.work, folder))
                run = self.catalog("-r", "-o", folder, "maps")
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertNotIn(b"made anew", run.stderr)
                self.assertEqual(site_files(os.path.join(self.work, folder)), full)

    def test_an_earlier_site_is_taken_whatever_its_title_and_names(self):
        """A long title and a name that is not UTF-8 still let a run take
        the earlier site's files; another title or choice of downloads says
        why it does not."""
        site = os.path.join(self.work, "site")
        shutil.copy(os.path.join(self.work, "maps", "alpha.pud"),
                    os.path.join(self.work.encode(), b"maps", b"caf\xe9.pud"))

        def inodes():
            return {top + "/" + name: os.stat(os.path.join(top, name)).st_ino
                    for top, _, names in os.walk(os.path.join(site, "maps")) for name in names}

        title = "A long title " * 800  # 10 kB
        self.assertEqual(self.catalog("-r", "--title", title, "-o", "site", "maps").returncode, 1)
        before = inodes()
        # Its download under its own name, bytes as they are.
        self.assertIn("caf\udce9.pud", {name.rsplit("/", 1)[1] for name in before})
        run = self.catalog("-r", "--title", title, "-o", "site", "maps")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertNotIn(b"made anew", run.stderr)
        self.assertEqual(inodes(), before)
        for options, said in ((("--title", title, "--no-downloads"), "made with downloads"),
                              (("--title", title), "made with --no-downloads"),
                              (("--title", "Other"), "made with another --title")):
            with self.subTest(options=options):
                run = self.catalog("-r", *options, "-o", "site", "maps")
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(f"keldormap: site: {said}: every map is made anew\n".encode(),
                              run.stderr)
                self.assertFalse(set(inodes().items()) & set(before.items()))
                before = inodes()

    def peak_memory_of_catalog(self, *arguments):
        """The status of a run and its peak resident memory in kilobytes."""
        run = subprocess.Popen([ARGS.keldormap, "catalog", *arguments], cwd=self.work,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(run.pid, 0)
        run.returncode = os.waitstatus_to_exitcode(status)
        return run.returncode, usage.ru_maxrss

    def test_a_catalog_json_of_many_lines_takes_no_more_memory(self):
        """Two million short lines put in an earlier catalog.json: the run
        keeps only its own maps' lines, and makes the maps anew, saying why
        (the file is no longer the one the earlier run left)."""
        site = os.path.join(self.work, "site")

        def inodes():
            # (The files' names only: what this process holds, a child shares
            # until it starts the program, and its peak would count it.)
            return {os.path.join(top, name): os.stat(os.path.join(top, name)).st_ino
                    for top, _, names in os.walk(os.path.join(site, "maps")) for name in names}

        self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
        status, plain = self.peak_memory_of_catalog("-r", "-j", "2", "-o", "site", "maps")
        self.assertEqual(status, 1)
        before = inodes()
        with open(os.path.join(site, "catalog.json"), "a", encoding="utf-8") as catalog:
            for _ in range(2000):
                catalog.write('{"path":"x"}\n' * 1000)
        status, tampered = self.peak_memory_of_catalog("-r", "-j", "2", "-o", "site", "maps")
        self.assertEqual(status, 1)
        # Kilobytes: the 26 MB of lines are read a block at a time, and
        # held nowhere.
        self.assertLess(tampered - plain, 8 * 1024)
        self.assertFalse(set(inodes().values()) & set(before.values()))

    def test_a_site_inside_the_archive_it_lists_is_not_walked(self):
        # Its downloads are no maps of the archive: the second run lists the
        # same maps as the first, and takes their files.
        listed = []
        for _ in range(3):
            run = self.catalog("-r", "-o", "maps/site", "maps")
            self.assertEqual(run.returncode, 1, run.stderr)
            with open(os.path.join(self.work, "maps", "site", "catalog.json"),
                      encoding="utf-8") as catalog:
                listed.append(sorted(json.loads(line)["path"] for line in catalog))
        self.assertEqual(listed[0], listed[1])
        self.assertEqual(listed[0], listed[2])
        self.assertFalse([name for name in listed[0] if name.startswith("site/")])

    def test_the_owners_files_are_copied_in_and_kept_or_replaced_by_the_next_run(self):
        site = os.path.join(self.work, "site")
        own = os.path.join(self.work, "own")
        os.makedirs(os.path.join(own, "img"))

        def put(name, text):
            with open(os.path.join(own, name), "w", encoding="utf-8") as file:
                file.write(text)

        put("about.html", "<p>About, first</p>")
        put(os.path.join("img", "logo.svg"), "<svg/>")
        self.assertEqual(self.catalog("-r", "--include", "own", "-o", site, "maps").returncode, 1)
        files = site_files(site)
        self.assertEqual(files["about.html"], b"<p>About, first</p>")
        self.assertEqual(files["img/logo.svg"], b"<svg/>")
        listed = files[".keldormap-catalog"].split(b"\n")
        self.assertLessEqual({b"about.html", b"img/", b"img/logo.svg"}, set(listed))
        # The next run replaces them, or leaves them out, without a word.
        put("about.html", "<p>About, second</p>")
        put("news.html", "<p>News</p>")
        run = self.catalog("-r", "--include", "own/", "-o", site, "maps")
        self.assertEqual(run.returncode, 1, run.stderr)
        files = site_files(site)
        self.assertEqual(files["about.html"], b"<p>About, second</p>")
        self.assertEqual(files["news.html"], b"<p>News</p>")
        # And the run over the earlier site is the one a full run makes.
        self.assertEqual(self.catalog("-r", "--include", "own", "-o", "full", "maps").returncode,
                         1)
        self.assertEqual(files, site_files(os.path.join(self.work, "full")))
        run = self.catalog("-r", "-o", site, "maps")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertNotIn("about.html", site_files(site))
        self.assertFalse(os.path.exists(os.path.join(site, "img")))
        # A name the site writes itself, in any letter case, or a link: refused
        # before anything changes, the file named.
        before = site_files(site)
        for name, said in (("index.html", "index.html"), ("Catalog.JSON", "Catalog.JSON"),
                           ("page-7.html", "page-7.html"), ("rows-12.js", "rows-12.js"),
                           (os.path.join("maps", "x.html"), "maps"),
                           (".keldormap-catalog.new", ".keldormap-catalog.new")):
            with self.subTest(name=name):
                shutil.rmtree(own)
                os.makedirs(os.path.dirname(os.path.join(own, name)), exist_ok=True)
                put(name, "mine")
                run = self.catalog("-r", "--include", "own", "-o", site, "maps")
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(f"keldormap catalog: --include: own/{name}: the site writes {said} "
                              "itself: rename it, or leave it out\n".encode(), run.stderr)
                self.assertEqual(site_files(site), before)
        shutil.rmtree(own)
        os.mkdir(own)
        os.symlink("/etc/passwd", os.path.join(own, "passwords.html"))
        run = self.catalog("-r", "--include", "own", "-o", site, "maps")
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn(b"own holds symbolic links, which are not copied", run.stderr)
        self.assertEqual(site_files(site), before)
        self.assertEqual(sorted(os.listdir(self.work)),
                         ["full", "manifest.json", "maps", "own", "site"])
        # A site inside the folder of the owner's files: never copied into
        # the next site, which would hold it a level deeper each run.
        os.unlink(os.path.join(own, "passwords.html"))
        put("about.html", "<p>About</p>")
        made = []
        for _ in range(3):
            run = self.catalog("-r", "--include", "own", "-o", "own/site", "maps")
            self.assertEqual(run.returncode, 1, run.stderr)
            made.append(site_files(os.path.join(own, "site")))
        self.assertEqual(made[0], made[1])
        self.assertEqual(made[0], made[2])
        self.assertEqual([name for name in made[0] if not name.startswith("maps/")
                          and name.endswith(".html") and not name.startswith("page-")],
                         ["about.html", "index.html"])

    def test_an_earlier_map_with_a_file_missing_or_changed_is_made_anew(self):
        """Whatever was done to one map's files in the earlier site, that map
        is made anew, the others taken, and the site is the one a full run
        makes; two maps of one name in two folders, named the other way
        round, never get each other's files."""
        site = os.path.join(self.work, "site")
        outside = os.path.join(self.work, "outside.pud")

        def folder_of(name):
            return os.path.join(site, map_folder(self.stem_of(site, name)))

        def cut(folder):
            os.truncate(os.path.join(folder, "alpha.pud"), 10)

        def linked_outside(folder):
            shutil.copy(os.path.join(folder, "alpha.pud"), outside)
            os.remove(os.path.join(folder, "alpha.pud"))
            os.link(outside, os.path.join(folder, "alpha.pud"))

        def written_in_place(folder):
            page = os.path.join(folder, "index.html")
            times = os.stat(page)
            with open(page, "r+b") as file:
                file.write(b"<!-- x -->")
            os.utime(page, ns=(times.st_atime_ns, times.st_mtime_ns))

        changes = {
            "its picture removed": lambda folder: os.remove(os.path.join(folder, "picture.png")),
            "its page removed": lambda folder: os.remove(os.path.join(folder, "index.html")),
            "its download cut": cut,
            "its download a hard link to a file outside": linked_outside,
            "its page written in place, its time set back": written_in_place,
        }
        for change, make in changes.items():
            with self.subTest(change=change):
                shutil.rmtree(site, ignore_errors=True)
                self.assertEqual(self.catalog("-r", "-o", "site", "maps").returncode, 1)
                folder = folder_of("alpha.pud")
                make(folder)
                before = {name: os.stat(os.path.join(site, name)).st_ino
                          for name in site_files(site)}
                run = self.catalog("-r", "-o", "site", "maps")
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertNotIn(b"made anew", run.stderr)
                remade = os.path.relpath(folder, site) + "/"
                for name, inode in site_files(site).items():
                    if name.startswith("maps/"):
                        inode = os.stat(os.path.join(site, name)).st_ino
                        self.assertEqual(before.get(name) != inode, name.startswith(remade),
                                         name)
                self.assertEqual(self.catalog("-r", "-o", "full", "maps").returncode, 1)
                self.assertEqual(site_files(site), site_files(os.path.join(self.work, "full")))
                if os.path.exists(outside):
                    os.remove(outside)
        # Two operands that hold the same name, then the other way round.
        for order in (("maps/north", "maps/south"), ("maps/south", "maps/north")):
            self.assertEqual(self.catalog("-r", "-o", "twins", *order).returncode, 0)
            with open(os.path.join(self.work, "twins", "catalog.json"), encoding="utf-8") as lines:
                entries = [json.loads(line) for line in lines]
            for operand, entry in zip(order, entries):
                with open(os.path.join(self.work, operand, "same.pud"), "rb") as source, \
                        open(os.path.join(self.work, "twins",
                                          address_path(entry["site"]["download"])), "rb") as copy:
                    self.assertEqual(copy.read(), source.read(), (order, entry["path"]))
        self.assertEqual(site_files(os.path.join(self.work, "twins")),
                         (self.catalog("-r", "-o", "twins-full", *order),
                          site_files(os.path.join(self.work, "twins-full")))[1])

    def test_folder_of_other_files_is_never_replaced(self):
        os.mkdir(os.path.join(self.work, "papers"))
        with open(os.path.join(self.work, "papers", "thesis.txt"), "w") as thesis:
            thesis.write("years of work")
        run = self.catalog("-r", "-o", "papers", "maps")
        self.assertEqual(run.returncode, 2)
        self.assertIn(b"papers: holds thesis.txt and no .keldormap-catalog", run.stderr)
        self.assertEqual(site_files(os.path.join(self.work, "papers")),
                         {"thesis.txt": b"years of work"})
        self.assertEqual(sorted(os.listdir(self.work)), ["manifest.json", "maps", "papers"])

    def test_usage_errors(self):
        cases = [
            (("maps/alpha.pud",), b"no site folder named: give -o DIR"),
            (("-o", "site"), b"no map named: give a PATH"),
            (("-o", "site", "-"), b"standard input (-) has no name"),
            (("-j", "0", "-o", "site", "maps"), b"-j needs a number of maps from 1 to 1024"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                run = self.catalog(*arguments)
                self.assertEqual(run.returncode, 2)
                self.assertIn(message, run.stderr)
                self.assertIn(b"Try 'keldormap catalog --help'", run.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.work, "site")))

    def test_progress_on_a_terminal_only(self):
        # On a pipe: the messages alone.
        piped = self.catalog("-r", "-o", "site", "maps", "missing.pud")
        self.assertEqual(piped.stderr.decode(), "keldormap: maps/damaged.pud: 1 problem (see its page)\n"
                         "keldormap: missing.pud: No such file or directory\n")
        # On a terminal: a line rewritten in place, the messages above it,
        # and the last count with its line end.
        controller, terminal = pty.openpty()
        run = subprocess.Popen([ARGS.keldormap, "catalog", "-r", "-o", "site2", "maps",
                                "missing.pud"], cwd=self.work, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.close(controller)
        self.assertEqual(run.wait(), 2)
        text = shown.decode().replace("\r\n", "\n")
        self.assertIn("keldormap: missing.pud: No such file or directory\n", text)
        # The fixture's maps and the missing one.
        with open(os.path.join(self.work, "manifest.json"), encoding="utf-8") as manifest:
            count = len(json.load(manifest)) + 1
        self.assertRegex(text, rf"\rcatalog: {count} of {count} maps(, [0-9,]+ maps/s)? *\n$")
        self.assertNotIn("\x1b", text)
        # Each message starts at the line's start, a progress text before it
        # blanked all along its length.
        for line in text.split("\n"):
            if "keldormap:" in line:
                before = line.partition("keldormap:")[0]
                if before:
                    shown = re.fullmatch(r"\r([^\r]*)\r( +)\r", before)
                    self.assertIsNotNone(shown, repr(before))
                    self.assertGreaterEqual(len(shown.group(2)), len(shown.group(1)))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--shim", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
