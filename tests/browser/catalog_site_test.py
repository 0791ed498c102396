"""The catalog site in a real browser: headless Chromium opens the pages that
`keldormap catalog` writes, from file:// with no server, and uses them as a
person would.

  catalog_site_test.py --keldormap BIN --maker BIN --examples DIR --output DIR

The maps come from the project's fixture builder (make_catalog_maps), with a
manifest of what each holds; screenshots of the index (wide and phone-sized)
and of a map page are written into the output folder for people to look at,
and so is one of the catalog of the example maps (the README's picture,
docs/catalog-index.png).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from browser import HeadlessChromium

ARGS = None
MISSING_MAP = "missing.pud"


def index_paths(driver):
    """The map names of the index's rows, top to bottom, the hidden ones left out."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#maps tbody tr'))"
        ".filter(row => !row.hidden)"
        ".map(row => (row.cells[1].querySelector('a') || row.cells[1]).textContent)")


def page_overflow(driver):
    """How far the page is wider than the window: above 0, it scrolls sideways."""
    return driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")


def type_into(box, text):
    """Replaces what the box holds by `text`, key by key, as a person would."""
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    if text:
        box.send_keys(text)


def heading_button(driver, label):
    for heading in driver.find_elements(By.CSS_SELECTOR, "#maps thead th button"):
        if heading.text.startswith(label):
            return heading
    raise AssertionError(f"no sortable heading {label!r}")


class CatalogSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="keldormap-catalog-test-")
        subprocess.run([ARGS.maker, cls.work], check=True)
        with open(os.path.join(cls.work, "manifest.json"), encoding="utf-8") as manifest:
            cls.maps = json.load(manifest)
        # The site names each map by its path below the folder operand.
        for entry in cls.maps:
            entry["source"] = os.path.join(cls.work, entry["path"])
            entry["path"] = entry["path"][len("maps/"):]
        cls.site = os.path.join(cls.work, "site")
        run = subprocess.run([ARGS.keldormap, "catalog", "-r", "-o", "site", "maps", MISSING_MAP],
                             cwd=cls.work, stdin=subprocess.DEVNULL, capture_output=True)
        cls.status = run.returncode
        cls.error_output = run.stderr.decode("utf-8", "replace")
        cls.browser = HeadlessChromium()
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.browser.console_errors()

    def tearDown(self):
        # Whatever the test did, the pages it opened logged no error (a
        # refused script or picture, a script error, a missing file).
        self.assertEqual(self.browser.console_errors(), [])

    def open(self, relative):
        self.driver.get("file://" + os.path.join(self.site, relative))

    def expected(self, path):
        return next(entry for entry in self.maps if entry["path"] == path)

    def test_run_reports_the_damaged_and_the_missing_map(self):
        # Status 2: one map is damaged and one cannot be opened (trouble); both named.
        self.assertEqual(self.status, 2, self.error_output)
        self.assertIn(MISSING_MAP, self.error_output)
        # Not a terminal: no progress line, no carriage return.
        self.assertNotIn("\r", self.error_output)

    def test_catalog_json_holds_one_object_per_map_in_path_order(self):
        with open(os.path.join(self.site, "catalog.json"), encoding="utf-8") as catalog:
            objects = [json.loads(line) for line in catalog]
        paths = [entry["path"] for entry in objects]
        self.assertEqual(paths, sorted(entry["path"] for entry in self.maps) + [MISSING_MAP])
        self.assertIn("error", objects[-1])

    def test_index_shows_one_row_per_map(self):
        self.open("index.html")
        self.assertEqual(self.driver.title, "Map catalog")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Map catalog")
        self.assertEqual(sorted(index_paths(self.driver)),
                         sorted([entry["path"] for entry in self.maps] + [MISSING_MAP]))
        # Every readable map's name links to its own page; equal file names in
        # different folders get different pages.
        links = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#maps tbody th a:not(.download)'))"
            ".map(a => [a.textContent, a.getAttribute('href')])")
        self.assertEqual(len(links), len(self.maps))
        self.assertEqual(len({href for _, href in links}), len(links))
        # The missing map's row says why, and has no link.
        missing = self.driver.find_element(By.CSS_SELECTOR, "#maps tr.unreadable")
        self.assertEqual(missing.find_element(By.TAG_NAME, "th").text, MISSING_MAP)
        self.assertIn("No such file", missing.text)

    def test_sorting_by_size_and_by_gold_both_ways(self):
        readable = [entry for entry in self.maps]
        cases = [
            ("Size", lambda entry: entry["rows"] * entry["columns"]),
            ("Gold", lambda entry: entry["gold"]),
        ]
        for label, key in cases:
            with self.subTest(column=label):
                self.open("index.html")
                ascending = [entry["path"] for entry in sorted(readable, key=key)]
                heading_button(self.driver, label).click()
                # The unreadable map has no number: it goes last either way.
                self.assertEqual(index_paths(self.driver), ascending + [MISSING_MAP])
                heading_button(self.driver, label).click()
                self.assertEqual(index_paths(self.driver), ascending[::-1] + [MISSING_MAP])
                sort_state = self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('#maps thead th'))"
                    ".map(th => th.getAttribute('aria-sort'))")
                self.assertEqual([state for state in sort_state if state], ["descending"])

    def test_search_leaves_the_rows_whose_name_description_or_tileset_matches(self):
        self.open("index.html")
        box = self.driver.find_element(By.ID, "search")
        count = self.driver.find_element(By.CSS_SELECTOR, "output[data-count-for=maps]")
        winter = sorted(entry["path"] for entry in self.maps if entry["tileset"] == "winter")
        self.assertGreater(len(winter), 2)
        cases = [
            ("same", ["north/same.pud", "south/same.pud"]),   # the name
            ("RICH IN GOLD", ["big.pud"]),                     # the description, any case
            ("northern", ["north/same.pud"]),
            ("wasteland", ["south/same.pud"]),                 # the tileset
            ("Winter", winter),
            ("no map has this", []),
        ]
        for typed, expected in cases:
            with self.subTest(typed=typed):
                type_into(box, typed)
                self.assertEqual(sorted(index_paths(self.driver)), expected)
                self.assertEqual(count.text, f"{len(expected)} of {len(self.maps) + 1} shown")
        # An emptied box shows every row again.
        type_into(box, "")
        self.assertEqual(len(index_paths(self.driver)), len(self.maps) + 1)

    def test_pictures_load(self):
        self.open("index.html")
        images = self.driver.find_elements(By.CSS_SELECTOR, "#maps img")
        self.assertEqual(len(images), len(self.maps))  # the missing map has none
        self.assertTrue(all(image.get_attribute("alt").startswith("Picture of ")
                            for image in images))
        # The thumbnails load as they come into view, whenever the browser
        # gets to them: the first and the last, each brought into view, load
        # whole, decoded at the size that their file's header gives.
        for image in (images[0], images[-1]):
            self.driver.execute_script("arguments[0].scrollIntoView()", image)
            WebDriverWait(self.driver, 30).until(lambda driver, image=image: driver.execute_script(
                "return arguments[0].complete && arguments[0].naturalWidth > 0", image))
            source = urllib.parse.unquote(urllib.parse.urlparse(image.get_attribute("src")).path)
            with open(source, "rb") as png:
                header = png.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(
                self.driver.execute_script(
                    "return [arguments[0].naturalWidth, arguments[0].naturalHeight]", image),
                [int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")])
        self.driver.find_element(By.LINK_TEXT, "big.pud").click()
        picture = self.driver.find_element(By.CSS_SELECTOR, "figure img")
        self.assertGreater(self.driver.execute_script("return arguments[0].naturalWidth", picture), 0)
        self.assertTrue(picture.get_attribute("alt"))

    def test_map_page_shows_its_facts_and_filters_its_units(self):
        self.open("index.html")
        self.driver.find_element(By.LINK_TEXT, "south/same.pud").click()
        expected = self.expected("south/same.pud")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, expected["path"])
        body = self.driver.find_element(By.TAG_NAME, "main").text
        self.assertIn(expected["description"], body)
        self.assertIn("96 rows × 64 columns", body)
        rows = lambda: self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#units tbody tr'))"
            ".filter(row => !row.hidden).length")
        self.assertEqual(rows(), expected["units"])
        player = self.driver.find_element(By.ID, "unit-player")
        player.find_element(By.CSS_SELECTOR, "option[value='16']").click()
        self.assertEqual(rows(), 2)  # the gold mine and the oil patch
        kind = self.driver.find_element(By.ID, "unit-type")
        kind.find_element(By.CSS_SELECTOR, "option[value='Oil Patch']").click()
        self.assertEqual(rows(), 1)
        self.driver.find_element(By.LINK_TEXT, "All maps").click()
        self.assertTrue(self.driver.current_url.endswith("/index.html"))

    def test_long_unit_listing_shows_a_page_of_rows_at_a_time(self):
        self.open("index.html")
        self.driver.find_element(By.LINK_TEXT, "big.pud").click()
        units = self.expected("big.pud")["units"]
        self.assertGreater(units, 200)
        rows = lambda: self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#units tbody tr'))"
            ".map(row => row.cells[1].textContent + ' ' + row.cells[2].textContent + ','"
            " + row.cells[3].textContent)")
        pager = lambda: self.driver.find_element(By.CSS_SELECTOR, ".pager span").text
        self.assertEqual(len(rows()), 100)
        self.assertEqual(pager(), f"rows 1 to 100 of {units}")
        first_page = rows()
        next_rows = self.driver.find_element(By.XPATH, "//button[text()='Next rows']")
        next_rows.click()
        self.assertEqual(pager(), f"rows 101 to 200 of {units}")
        self.assertEqual(len(set(rows()) & set(first_page)), 0)
        # Sorting and filtering start again from the first page.
        self.driver.find_element(By.XPATH, "//table[@id='units']//button[text()='Y']").click()
        self.assertEqual(pager(), f"rows 1 to 100 of {units}")
        kind = self.driver.find_element(By.ID, "unit-type")
        kind.find_element(By.CSS_SELECTOR, "option[value='Gold Mine']").click()
        self.assertEqual(rows(), ["Gold Mine 3,3"])
        self.assertEqual(pager(), "rows 1 to 1 of 1")
        self.assertFalse(next_rows.is_enabled())
        # On paper every row that passes the filters is shown.
        kind.find_element(By.CSS_SELECTOR, "option[value='']").click()
        self.driver.execute_script("window.dispatchEvent(new Event('beforeprint'))")
        self.assertEqual(len(rows()), units)
        self.driver.execute_script("window.dispatchEvent(new Event('afterprint'))")
        self.assertEqual(len(rows()), 100)

    def test_hostile_texts_show_literally_and_never_run(self):
        hostile = [entry for entry in self.maps if "pwned" in entry["path"]]
        self.assertEqual(len(hostile), 2)
        self.open("index.html")
        pages = []
        for entry in hostile:
            row = self.driver.execute_script(
                "return Array.from(document.querySelectorAll('#maps tbody tr'))"
                ".find(row => row.cells[1].querySelector('a').textContent === arguments[0])",
                entry["path"])
            self.assertIsNotNone(row, entry["path"])
            self.assertEqual(row.find_element(By.CSS_SELECTOR, "td.description").text,
                             entry["description"])
            link = row.find_element(By.CSS_SELECTOR, "th a:not(.download)")
            # The link goes to the map's page in the catalog, whatever its name says.
            self.assertTrue(link.get_attribute("href").startswith("file://" + self.site + "/maps/"))
            pages.append(link.get_attribute("href"))
        self.assert_nothing_ran("Map catalog")
        for entry, page in zip(hostile, pages):
            self.driver.get(page)
            self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, entry["path"])
            self.assertIn(entry["description"], self.driver.find_element(By.TAG_NAME, "main").text)
            self.assert_nothing_ran(entry["path"] + " - Map catalog")

    def assert_nothing_ran(self, title):
        state = self.driver.execute_script(
            "return {marker: document.body.dataset.pwned,"
            " scripts: Array.from(document.scripts).map(s => s.getAttribute('src')),"
            " strayImages: Array.from(document.images).filter(i => i.getAttribute('src') === 'x').length,"
            " title: document.title}")
        self.assertIsNone(state["marker"])
        self.assertEqual(len(state["scripts"]), 1)
        self.assertTrue(state["scripts"][0].endswith("catalog.js"))
        self.assertEqual(state["strayImages"], 0)
        self.assertEqual(state["title"], title)

    def at_width(self, width):
        """The window as a screen `width` CSS pixels wide (a phone's 390 too,
        below the narrowest window headless Chromium makes)."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": 844 if width < 600 else 900,
            "deviceScaleFactor": 1, "mobile": width < 600})

    def test_no_sideways_scrolling_at_1280_pixels_nor_at_phone_width(self):
        pages = ["index.html", self.page_of("big.pud"), self.page_of("damaged.pud")]
        try:
            for width in (1280, 390):
                self.at_width(width)
                for page in pages:
                    with self.subTest(width=width, page=page):
                        self.open(page)
                        self.assertLessEqual(page_overflow(self.driver), 0)
                        # Nothing is cut either: no cell of the index holds
                        # more than it shows.
                        cut = self.driver.execute_script(
                            "return Array.from(document.querySelectorAll('#maps th, #maps td'))"
                            ".filter(cell => cell.scrollWidth > cell.clientWidth + 1)"
                            ".map(cell => cell.textContent)")
                        self.assertEqual(cut, [])
                self.open("index.html")
                self.save_screenshot(f"index-{width}.png")
            # At phone width each map is a block: its picture beside its name.
            self.open("index.html")
            picture, name = self.driver.execute_script(
                "const row = document.querySelector('#maps tbody tr');"
                "return [row.cells[0].getBoundingClientRect().toJSON(),"
                " row.cells[1].getBoundingClientRect().toJSON()]")
            self.assertLess(picture["right"], name["left"] + 1)
            self.assertLess(abs(picture["top"] - name["top"]), 2)
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_print_hides_the_controls(self):
        self.open("index.html")
        try:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            hidden = self.driver.execute_script(
                "return getComputedStyle(document.querySelector('.controls')).display")
            self.assertEqual(hidden, "none")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    def page_of(self, name):
        """A map's page, below the site's top, from its link on the index."""
        self.open("index.html")
        href = self.driver.find_element(By.LINK_TEXT, name).get_attribute("href")
        return os.path.relpath(urllib.parse.urlparse(href).path, self.site)

    def test_download_links_give_the_maps_exact_bytes(self):
        for entry in self.maps:
            with self.subTest(map=entry["path"]):
                self.open("index.html")
                row = self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('#maps tbody tr'))"
                    ".find(row => row.cells[1].querySelector('a').textContent === arguments[0])",
                    entry["path"])
                link = row.find_element(By.CSS_SELECTOR, "a.download")
                with open(entry["source"], "rb") as source:
                    original = source.read()
                text = link.text
                self.assertEqual(text, f"Download, {len(original):,} bytes")
                self.assertEqual(link.get_attribute("download"), os.path.basename(entry["path"]))
                href = link.get_attribute("href")
                self.assertTrue(href.startswith("file://" + self.site + "/maps/"), href)
                # Saved under the map's own name: its address's last part.
                path = urllib.parse.unquote(urllib.parse.urlparse(href).path)
                self.assertEqual(os.path.basename(path), os.path.basename(entry["path"]))
                with open(path, "rb") as copy:
                    self.assertEqual(copy.read(), original)
                # The map's page links the same file.
                row.find_element(By.CSS_SELECTOR, "th a:not(.download)").click()
                page_link = self.driver.find_element(By.CSS_SELECTOR, ".files a.download")
                self.assertEqual(page_link.get_attribute("href"), href)
                self.assertEqual(page_link.text, text)

    def test_players_size_and_tileset_filters(self):
        self.open("index.html")
        cases = [
            ("players", "2", [e["path"] for e in self.maps if e["players"] == 2]),
            ("players", "8", ["big.pud"]),
            ("size", "96 × 64", ["south/same.pud"]),
            ("tileset", "forest", [e["path"] for e in self.maps if e["tileset"] == "forest"]),
        ]
        for control, value, expected in cases:
            with self.subTest(control=control, value=value):
                select = Select(self.driver.find_element(By.ID, control))
                select.select_by_value(value)
                self.assertEqual(sorted(index_paths(self.driver)), sorted(expected))
                select.select_by_value("")
        # The filters and the search hold together.
        Select(self.driver.find_element(By.ID, "players")).select_by_value("2")
        type_into(self.driver.find_element(By.ID, "search"), "dataset")
        self.assertEqual(len(index_paths(self.driver)), 2)  # the two hostile maps
        # Every control has a label that names it.
        unlabelled = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('input, select, button'))"
            ".filter(c => (c.labels === null || c.labels.length === 0) && !c.textContent.trim())"
            ".map(c => c.outerHTML)")
        self.assertEqual(unlabelled, [])

    def test_keyboard_sorts_the_index(self):
        self.open("index.html")
        # Equal counts keep the page's order.
        order = index_paths(self.driver)
        by_units = sorted(self.maps, key=lambda entry: (entry["units"], order.index(entry["path"])))
        button = heading_button(self.driver, "Units")
        # Tab from the page's start reaches the heading; Enter and Space sort.
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.TAB)
        for _ in range(40):
            if self.driver.switch_to.active_element == button:
                break
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(self.driver.switch_to.active_element, button)
        button.send_keys(Keys.ENTER)
        self.assertEqual(index_paths(self.driver),
                         [entry["path"] for entry in by_units] + [MISSING_MAP])
        button.send_keys(Keys.SPACE)
        by_units.sort(key=lambda entry: (-entry["units"], order.index(entry["path"])))
        self.assertEqual(index_paths(self.driver),
                         [entry["path"] for entry in by_units] + [MISSING_MAP])
        self.assertEqual(heading_button(self.driver, "Units").find_element(By.XPATH, "..")
                         .get_attribute("aria-sort"), "descending")

    def test_state_in_the_address_survives_back_reload_and_a_shared_link(self):
        # A site of more than one page of rows: the fixture maps and 150 copies.
        maps = os.path.join(self.work, "many")
        shutil.copytree(os.path.join(self.work, "maps"), maps)
        for number in range(150):
            shutil.copy(os.path.join(maps, "alpha.pud"), os.path.join(maps, f"copy{number:03}.pud"))
        site = os.path.join(self.work, "many-site")
        subprocess.run([ARGS.keldormap, "catalog", "-r", "-o", site, maps],
                       stdin=subprocess.DEVNULL, capture_output=True, check=False)
        self.driver.get("file://" + os.path.join(site, "index.html"))
        Select(self.driver.find_element(By.ID, "tileset")).select_by_value("forest")
        heading_button(self.driver, "Gold").click()
        heading_button(self.driver, "Gold").click()
        self.driver.find_element(By.XPATH, "//button[text()='Next rows']").click()

        def state():
            return {
                "rows": index_paths(self.driver),
                "tileset": self.driver.find_element(By.ID, "tileset").get_attribute("value"),
                "search": self.driver.find_element(By.ID, "search").get_attribute("value"),
                "range": self.driver.find_element(By.CSS_SELECTOR, ".pager span").text,
                "sort": self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('#maps thead th'))"
                    ".map(th => th.getAttribute('aria-sort'))"),
            }
        before = state()
        self.assertEqual(before["range"], "rows 101 to 151 of 151")  # alpha.pud and its copies
        self.assertEqual(before["tileset"], "forest")
        address = self.driver.current_url
        self.assertIn("#", address)
        self.driver.find_element(By.LINK_TEXT, before["rows"][0]).click()
        self.assertIn("/maps/", self.driver.current_url)
        self.driver.back()
        self.assertEqual(state(), before)
        self.driver.refresh()
        self.assertEqual(state(), before)
        # The address alone, in a fresh page, shows the same.
        self.driver.get("about:blank")
        self.driver.get(address)
        self.assertEqual(state(), before)
        # A search is kept as well, and starts again from the first page.
        type_into(self.driver.find_element(By.ID, "search"), "copy14")
        self.driver.refresh()
        after = state()
        self.assertEqual(after["search"], "copy14")
        self.assertEqual(sorted(after["rows"]), [f"copy{n}.pud" for n in range(140, 150)])

    def test_map_page_shows_problems_first_the_legend_and_the_marks(self):
        self.open(self.page_of("damaged.pud"))
        main = self.driver.find_element(By.TAG_NAME, "main")
        summary = main.find_element(By.CSS_SELECTOR, ".problem-summary")
        # Above the picture, with a link to the list.
        picture = main.find_element(By.CSS_SELECTOR, "figure.map-picture")
        self.assertLess(summary.location["y"], picture.location["y"])
        self.assertIn("1 problem", summary.text)
        summary.find_element(By.LINK_TEXT, "See the problem").click()
        self.assertTrue(self.driver.current_url.endswith("#problems"))
        legend = self.driver.find_element(By.CSS_SELECTOR, "figure.legend img")
        self.assertGreater(self.driver.execute_script("return arguments[0].naturalWidth", legend), 0)
        self.assertTrue(legend.get_attribute("alt").startswith("Legend: "))
        # The start location, the mine and the patch are marks of their own,
        # each at least 8 pixels across on the page.
        marks = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('figure.map-picture svg.marks > *'))"
            ".map(mark => [mark.getAttribute('class'), mark.getBoundingClientRect().width])")
        self.assertEqual(sorted(kind for kind, _ in marks), ["gold", "oil", "start"])
        self.assertTrue(all(width >= 8 for _, width in marks), marks)
        # The picture links to a larger one, its longer side up to 1024 pixels.
        shown = max(picture.find_element(By.TAG_NAME, "img").size.values())
        picture.find_element(By.CSS_SELECTOR, "a.picture").click()
        large = self.driver.find_element(By.CSS_SELECTOR, "figure.map-picture img")
        size = self.driver.execute_script(
            "const box = arguments[0].getBoundingClientRect(); return [box.width, box.height]",
            large)
        self.assertLessEqual(max(size), 1024)
        self.assertGreaterEqual(max(size), 2 * shown)
        self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, "figure.legend img"))

    def test_screenshots(self):
        self.open("index.html")
        self.save_screenshot("index.png")
        self.driver.find_element(By.LINK_TEXT, "alpha.pud").click()
        self.save_screenshot("map-page.png")

    def test_catalog_of_the_examples(self):
        site = os.path.join(self.work, "examples-site")
        examples = os.path.abspath(ARGS.examples)
        run = subprocess.run([ARGS.keldormap, "catalog", "-r", "-o", site,
                              os.path.basename(examples)], cwd=os.path.dirname(examples),
                             stdin=subprocess.DEVNULL, capture_output=True)
        # The damaged example makes the status 1.
        self.assertEqual(run.returncode, 1, run.stderr)
        self.driver.get("file://" + os.path.join(site, "index.html"))
        self.assertEqual(len(index_paths(self.driver)), 3)
        self.save_screenshot("examples-index.png")

    def save_screenshot(self, name):
        os.makedirs(ARGS.output, exist_ok=True)
        path = os.path.join(ARGS.output, name)
        self.assertTrue(self.driver.save_screenshot(path), path)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--output", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
