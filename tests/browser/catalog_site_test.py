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
import functools
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from browser import HeadlessChromium

ARGS = None
MISSING_MAP = "missing.pud"


def index_paths(driver):
    """The map names of the index's rows, top to bottom."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#maps tbody tr'))"
        ".map(row => (row.cells[1].querySelector('a:not(.download)') ||"
        " row.cells[1].childNodes[0]).textContent)")


def counter(driver):
    return driver.find_element(By.ID, "count").text


def data_parts_loaded(driver):
    """The index's data parts the page has asked for."""
    return driver.execute_script(
        "return document.querySelectorAll('script[src^=\"rows-\"]').length")


def wait_for(driver, condition, what):
    WebDriverWait(driver, 30).until(lambda driver: condition(), what)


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

    def open(self, relative, site=None):
        self.driver.get("file://" + os.path.join(site or self.site, relative))

    def expected(self, path):
        return next(entry for entry in self.maps if entry["path"] == path)

    def all_paths(self):
        return [entry["path"] for entry in self.maps] + [MISSING_MAP]

    def many_maps_site(self):
        """A site of more than one page of rows: the fixture maps and 150
        copies of alpha.pud, made once."""
        site = os.path.join(self.work, "many-site")
        if not os.path.isdir(site):
            maps = os.path.join(self.work, "many")
            shutil.copytree(os.path.join(self.work, "maps"), maps)
            for number in range(150):
                shutil.copy(os.path.join(maps, "alpha.pud"),
                            os.path.join(maps, f"copy{number:03}.pud"))
            subprocess.run([ARGS.keldormap, "catalog", "-r", "-o", site, maps],
                           stdin=subprocess.DEVNULL, capture_output=True, check=False)
        return site

    def at_each_width(self, cases):
        """`cases` at each of the two widths the site is made for, as a
        screen of it: 1280 pixels and a phone's 390."""
        try:
            for width in (1280, 390):
                with self.subTest(width=width):
                    self.at_width(width)
                    cases()
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def at_width(self, width):
        """The window as a screen `width` CSS pixels wide (a phone's 390 too,
        below the narrowest window headless Chromium makes)."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": 844 if width < 600 else 900,
            "deviceScaleFactor": 1, "mobile": width < 600})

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

    def test_first_view_is_the_static_page_and_waits_for_no_data(self):
        try:
            for width in (1280, 390):
                with self.subTest(width=width):
                    self.at_width(width)
                    self.open("index.html")
                    self.assertEqual(self.driver.title, "Map catalog")
                    self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text,
                                     "Map catalog")
                    self.assertEqual(sorted(index_paths(self.driver)), sorted(self.all_paths()))
                    count = len(self.all_paths())
                    self.assertEqual(counter(self.driver), f"1–{count} of {count} maps")
                    self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "nav.pager").text,
                                     "Page 1 of 1")
                    # The script shows the controls, and loads no data until asked.
                    self.assertTrue(self.driver.find_element(By.ID, "search").is_displayed())
                    self.assertEqual(data_parts_loaded(self.driver), 0)
                    # The icon is the site's own.
                    icon = self.driver.find_element(By.CSS_SELECTOR, "link[rel=icon]")
                    self.assertTrue(os.path.isfile(
                        urllib.parse.urlparse(icon.get_attribute("href")).path))
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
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

    def test_rows_the_script_makes_are_the_static_rows(self):
        for site in (self.site, self.many_maps_site(), self.years_site()):
            with self.subTest(site=site):
                self.open("index.html", site)
                static = self.driver.execute_script(
                    "return document.querySelector('#maps tbody').innerHTML")
                # Sorted by name: the catalog's own order, made by the script.
                heading_button(self.driver, "Map").click()
                wait_for(self.driver, lambda: data_parts_loaded(self.driver) > 0, "no data")
                wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")
                made = self.driver.execute_script(
                    "return document.querySelector('#maps tbody').innerHTML")
                self.assertEqual(made.replace("\n", ""), static.replace("\n", ""))

    def search(self, typed):
        type_into(self.driver.find_element(By.ID, "search"), typed)
        wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")

    def test_search_covers_names_descriptions_tilesets_races_and_controllers(self):
        self.at_each_width(self.search_cases)

    def search_cases(self):
        self.open("index.html")
        every = [entry["path"] for entry in self.maps]
        cases = [
            ("same", ["north/same.pud", "south/same.pud"]),   # the name
            ("RICH IN GOLD", ["big.pud"]),                     # the description, any case
            ("northern", ["north/same.pud"]),
            ("wasteland", ["south/same.pud"]),                 # the tileset
            ("orc", [e["path"] for e in self.maps if "orc" in e["races"]]),  # a race
            ("human", every),
            ("rescue", ["south/same.pud"]),                    # a controller
            ("computer", [e["path"] for e in self.maps if "computer" in e["controllers"]]),
            ("land one", ["solo.pud"]),                        # every word, anywhere
            ("no map has this", []),
        ]
        self.assertNotIn("solo.pud", cases[4][1])
        for typed, expected in cases:
            with self.subTest(typed=typed):
                self.search(typed)
                self.assertEqual(sorted(index_paths(self.driver)), sorted(expected))
                words = {0: "No maps match", 1: "1 of 1 matching map"}.get(
                    len(expected), f"1–{len(expected)} of {len(expected)} matching maps")
                self.assertEqual(counter(self.driver), words)
        # An emptied box shows every row again, with the plain counter.
        self.search("")
        self.assertEqual(len(index_paths(self.driver)), len(self.all_paths()))
        self.assertEqual(counter(self.driver),
                         f"1–{len(self.all_paths())} of {len(self.all_paths())} maps")

    def test_size_classes_players_and_tileset_filters(self):
        self.at_each_width(self.filter_cases)

    def filter_cases(self):
        self.open("index.html")
        size = Select(self.driver.find_element(By.ID, "size"))
        # A handful of classes by the longer side, only those the catalog has.
        self.assertEqual([option.text for option in size.options],
                         ["any", "small (up to 32 tiles a side)", "medium (33 to 64)",
                          "large (65 to 96)", "huge (97 to 128)"])
        longer = {entry["path"]: max(entry["rows"], entry["columns"]) for entry in self.maps}
        cases = [
            ("size", "s", [p for p, side in longer.items() if side <= 32]),
            ("size", "m", [p for p, side in longer.items() if 32 < side <= 64]),
            ("size", "h", ["big.pud"]),
            ("players", "2", [e["path"] for e in self.maps if e["players"] == 2]),
            ("players", "8", ["big.pud"]),
            ("tileset", "forest", [e["path"] for e in self.maps if e["tileset"] == "forest"]),
        ]
        self.assertEqual(sorted(cases[0][2]), ["alpha.pud", "solo.pud"])
        for control, value, expected in cases:
            with self.subTest(control=control, value=value):
                select = Select(self.driver.find_element(By.ID, control))
                select.select_by_value(value)
                wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")
                self.assertEqual(sorted(index_paths(self.driver)), sorted(expected))
                select.select_by_value("")
        # The filters and the search hold together.
        Select(self.driver.find_element(By.ID, "players")).select_by_value("2")
        self.search("dataset")
        self.assertEqual(len(index_paths(self.driver)), 2)  # the two hostile maps
        self.assertEqual(counter(self.driver), "1–2 of 2 matching maps")
        # Every control has a label that names it.
        unlabelled = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('input, select, button'))"
            ".filter(c => (c.labels === null || c.labels.length === 0) && !c.textContent.trim())"
            ".map(c => c.outerHTML)")
        self.assertEqual(unlabelled, [])

    def test_sorting_by_size_and_by_gold_both_ways(self):
        cases = [
            ("Size", lambda entry: entry["rows"] * entry["columns"]),
            ("Gold", lambda entry: entry["gold"]),
        ]
        for label, key in cases:
            with self.subTest(column=label):
                self.open("index.html")
                ascending = [entry["path"] for entry in sorted(self.maps, key=key)]
                heading_button(self.driver, label).click()
                wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")
                # The unreadable map has no number: it goes last either way.
                self.assertEqual(index_paths(self.driver), ascending + [MISSING_MAP])
                heading_button(self.driver, label).click()
                self.assertEqual(index_paths(self.driver), ascending[::-1] + [MISSING_MAP])
                sort_state = self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('#maps thead th'))"
                    ".map(th => th.getAttribute('aria-sort'))")
                self.assertEqual([state for state in sort_state if state], ["descending"])

    def test_keyboard_sorts_the_index(self):
        self.open("index.html")
        # Equal counts keep the catalog's order.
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
        wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")
        self.assertEqual(index_paths(self.driver),
                         [entry["path"] for entry in by_units] + [MISSING_MAP])
        heading_button(self.driver, "Units").send_keys(Keys.SPACE)
        by_units.sort(key=lambda entry: (-entry["units"], order.index(entry["path"])))
        self.assertEqual(index_paths(self.driver),
                         [entry["path"] for entry in by_units] + [MISSING_MAP])
        self.assertEqual(heading_button(self.driver, "Units").find_element(By.XPATH, "..")
                         .get_attribute("aria-sort"), "descending")

    def test_paging_and_the_counters_words(self):
        self.at_each_width(self.paging_cases)

    def paging_cases(self):
        site = self.many_maps_site()
        count = len(self.maps) + 150
        forest = 150 + sum(entry["tileset"] == "forest" for entry in self.maps)
        self.open("index.html", site)
        self.assertEqual(counter(self.driver), f"1–100 of {count} maps")
        self.assertEqual(len(index_paths(self.driver)), 100)
        self.driver.find_element(By.LINK_TEXT, "Next page").click()
        # Before any search, the next page is the static one.
        self.assertTrue(self.driver.current_url.endswith("/page-2.html"))
        self.assertEqual(counter(self.driver), f"101–{count} of {count} maps")
        self.assertEqual(len(index_paths(self.driver)), count - 100)
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "nav.pager").text.split(),
                         "Previous page Page 2 of 2".split())
        self.open("index.html", site)
        Select(self.driver.find_element(By.ID, "tileset")).select_by_value("forest")
        wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")
        self.assertEqual(counter(self.driver), f"1–100 of {forest} matching maps")
        self.driver.find_element(By.LINK_TEXT, "Next page").click()
        wait_for(self.driver, lambda: counter(self.driver).startswith("101–"), "no next page")
        self.assertEqual(counter(self.driver), f"101–{forest} of {forest} matching maps")
        self.assertEqual(len(index_paths(self.driver)), forest - 100)
        self.assertIn("page=2", self.driver.current_url)
        # Back goes to the first page of the same rows.
        self.driver.back()
        wait_for(self.driver, lambda: counter(self.driver).startswith("1–"), "not back")
        self.assertEqual(counter(self.driver), f"1–100 of {forest} matching maps")

    def test_without_scripts_the_index_is_pages_of_rows_linked_to_each_other(self):
        site = self.many_maps_site()
        count = len(self.maps) + 150
        self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.open("index.html", site)
            # No control that could not work.
            self.assertFalse(self.driver.find_element(By.ID, "search").is_displayed())
            self.assertEqual(counter(self.driver), f"1–100 of {count} maps")
            first = index_paths(self.driver)
            self.driver.find_element(By.LINK_TEXT, "Next page").click()
            self.assertEqual(counter(self.driver), f"101–{count} of {count} maps")
            second = index_paths(self.driver)
            self.assertEqual(len(first) + len(second), count)
            self.assertEqual(set(first) & set(second), set())
            self.driver.find_element(By.LINK_TEXT, "Previous page").click()
            self.assertEqual(index_paths(self.driver), first)
        finally:
            self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    def test_state_in_the_address_survives_back_reload_and_a_shared_link(self):
        self.at_each_width(self.state_cases)

    def state_cases(self):
        site = self.many_maps_site()
        self.open("index.html", site)
        Select(self.driver.find_element(By.ID, "tileset")).select_by_value("forest")
        heading_button(self.driver, "Gold").click()
        heading_button(self.driver, "Gold").click()
        wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")
        self.driver.find_element(By.LINK_TEXT, "Next page").click()
        wait_for(self.driver, lambda: counter(self.driver).startswith("101–"), "no next page")

        def state():
            wait_for(self.driver, lambda: "Loading" not in counter(self.driver), "loading")
            return {
                "rows": index_paths(self.driver),
                "tileset": self.driver.find_element(By.ID, "tileset").get_attribute("value"),
                "search": self.driver.find_element(By.ID, "search").get_attribute("value"),
                "count": counter(self.driver),
                "sort": self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('#maps thead th'))"
                    ".map(th => th.getAttribute('aria-sort'))"),
            }
        before = state()
        self.assertTrue(before["count"].startswith("101–"), before["count"])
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
        self.search("copy14")
        self.driver.refresh()
        after = state()
        self.assertEqual(after["search"], "copy14")
        self.assertEqual(sorted(after["rows"]), [f"copy{n}.pud" for n in range(140, 150)])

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

    def test_map_page_shows_what_a_player_looks_for_and_the_file_in_a_closed_block(self):
        self.at_each_width(self.map_page_cases)

    def map_page_cases(self):
        self.open("index.html")
        self.driver.find_element(By.LINK_TEXT, "south/same.pud").click()
        expected = self.expected("south/same.pud")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, expected["path"])
        main = self.driver.find_element(By.TAG_NAME, "main")
        facts = main.find_element(By.CSS_SELECTOR, "section.facts").text
        self.assertIn(expected["description"], facts)
        self.assertIn("Size 96 rows × 64 columns", facts)
        self.assertIn("Tileset wasteland", facts)
        self.assertIn(f"Players {expected['players']} in play", facts)
        players = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('table.players tbody tr'))"
            ".map(row => Array.from(row.cells).map(cell => cell.textContent))")
        self.assertEqual(players, [
            [str(number + 1), race, controller, gold, "0", "0"]
            for number, (race, controller, gold) in enumerate(zip(
                expected["races"], expected["controllers"], ["2,000", "1,500", "1,000", "500"]))])
        # The units counted by player and type, not a row a unit.
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "ul.unit-counts").text,
                         "Player 1, human: 30 Footmen")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "ul.starts").text,
                         "Player 1, human: x 2, y 2")
        resources = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('table.resources tbody tr'))"
            ".map(row => Array.from(row.cells).map(cell => cell.textContent))")
        self.assertEqual(resources, [["Gold mine", "x 3, y 3", "500,000"],
                                     ["Oil patch", "x 4, y 5", "10,000"]])
        # The file's make, closed at the bottom until asked for.
        details = self.driver.find_element(By.CSS_SELECTOR, "details.file")
        self.assertIsNone(details.get_attribute("open"))
        digest = details.find_element(By.XPATH, ".//tr[th='SHA-256']/td")
        shown = lambda: self.driver.execute_script(
            "return arguments[0].checkVisibility()", digest)
        self.assertFalse(shown())
        with open(expected["source"], "rb") as source:
            sha256 = hashlib.sha256(source.read()).hexdigest()
        details.find_element(By.TAG_NAME, "summary").click()
        self.assertEqual(details.get_attribute("open"), "true")
        self.assertTrue(shown())
        self.assertEqual(digest.text, sha256)
        self.assertIn("MTXM", details.text)
        # The columns of amounts, offsets and lengths line up on the right,
        # every other column on the left, in every table of the page.
        aligned = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('main table:not(.facts)')).flatMap("
            "table => Array.from(table.rows).flatMap(row => Array.from(row.cells).map("
            "(cell, column) => [table.tHead.rows[0].cells[column].textContent,"
            " getComputedStyle(cell).textAlign])))")
        right = {"Gold", "Lumber", "Oil", "Amount", "Offset", "Length"}
        self.assertEqual({heading for heading, _ in aligned},
                         right | {"Player", "Race", "Controller", "AI", "Resource", "Where",
                                  "Tag", "Known"})
        self.assertEqual([(heading, align) for heading, align in aligned
                          if (align == "right") != (heading in right)], [])
        # Nothing follows it but the page's end.
        self.assertEqual(self.driver.execute_script(
            "return document.querySelector('main').lastElementChild.tagName"), "DETAILS")
        self.driver.find_element(By.LINK_TEXT, "All maps").click()
        self.assertTrue(self.driver.current_url.endswith("/index.html"))

    def test_map_page_of_many_units_stays_short(self):
        self.open(self.page_of("big.pud"))
        self.assertGreater(self.expected("big.pud")["units"], 200)
        height = self.driver.execute_script("return document.documentElement.scrollHeight")
        self.assertLess(height, 2500)

    def test_hostile_texts_show_literally_and_never_run(self):
        hostile = [entry for entry in self.maps if "pwned" in entry["path"]]
        self.assertEqual(len(hostile), 2)
        for made in (False, True):
            self.open("index.html")
            if made:  # the rows the script makes from the data
                self.search("pwned")
            pages = []
            for entry in hostile:
                row = self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('#maps tbody tr'))"
                    ".find(row => row.cells[1].querySelector('a').textContent === arguments[0])",
                    entry["path"])
                self.assertIsNotNone(row, entry["path"])
                self.assertEqual(row.find_element(By.CSS_SELECTOR, "td.description").text,
                                 entry["description"][:160] + "…"
                                 if len(entry["description"].encode()) > 160
                                 else entry["description"])
                link = row.find_element(By.CSS_SELECTOR, "th a:not(.download)")
                # The link goes to the map's page in the catalog, whatever its name says.
                self.assertTrue(
                    link.get_attribute("href").startswith("file://" + self.site + "/maps/"))
                pages.append(link.get_attribute("href"))
            self.assert_nothing_ran("Map catalog", 1 + made)
        for entry, page in zip(hostile, pages):
            self.driver.get(page)
            self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, entry["path"])
            self.assertIn(entry["description"], self.driver.find_element(By.TAG_NAME, "main").text)
            self.assert_nothing_ran(entry["path"] + " - Map catalog", 1)

    def assert_nothing_ran(self, title, scripts):
        state = self.driver.execute_script(
            "return {marker: document.body.dataset.pwned,"
            " scripts: Array.from(document.scripts).map(s => s.getAttribute('src')),"
            " strayImages: Array.from(document.images).filter(i => i.getAttribute('src') === 'x').length,"
            " title: document.title}")
        self.assertIsNone(state["marker"])
        # The site's script, and the data part where the rows came from it.
        self.assertEqual(len(state["scripts"]), scripts, state["scripts"])
        self.assertTrue(state["scripts"][0].endswith("catalog.js"))
        self.assertTrue(all(src == "rows-1.js" for src in state["scripts"][1:]))
        self.assertEqual(state["strayImages"], 0)
        self.assertEqual(state["title"], title)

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
                        # With the file's block open too.
                        self.driver.execute_script(
                            "document.querySelectorAll('details').forEach(d => d.open = true)")
                        self.assertLessEqual(page_overflow(self.driver), 0)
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

    def page_of(self, name, site=None):
        """A map's page, below the site's top, from its link on the index."""
        self.open("index.html", site)
        href = self.driver.find_element(By.LINK_TEXT, name).get_attribute("href")
        return os.path.relpath(urllib.parse.urlparse(href).path, site or self.site)

    def test_download_links_give_the_maps_exact_bytes_under_their_own_names(self):
        self.at_each_width(self.download_cases)

    def download_cases(self):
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

    def years_site(self):
        """A site of two maps of one name, forest.pud in 2019/ and in 2020/,
        both folders named on the command line; made once."""
        site = os.path.join(self.work, "years-site")
        if not os.path.isdir(site):
            for year in ("2019", "2020"):
                os.makedirs(os.path.join(self.work, "years", year), exist_ok=True)
                shutil.copy(os.path.join(self.work, "maps", "alpha.pud"),
                            os.path.join(self.work, "years", year, "forest.pud"))
            run = subprocess.run([ARGS.keldormap, "catalog", "-r", "-o", site, "2019", "2020"],
                                 cwd=os.path.join(self.work, "years"), stdin=subprocess.DEVNULL,
                                 capture_output=True)
            self.assertEqual(run.returncode, 0, run.stderr)
        return site

    def test_maps_of_the_same_name_show_the_folder_that_tells_them_apart(self):
        site = self.years_site()
        self.open("index.html", site)
        names = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#maps tbody th'))"
            ".map(cell => cell.innerText.split('\\n').slice(0, 2))")
        self.assertEqual(names, [["forest.pud", "in 2019"], ["forest.pud", "in 2020"]])
        self.search("forest")
        self.assertEqual(len(index_paths(self.driver)), 2)
        self.driver.find_elements(By.LINK_TEXT, "forest.pud")[1].click()
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "p.folder").text, "In 2020")

    def test_owners_header_footer_and_stylesheet_on_the_index_and_a_map_page(self):
        own = os.path.join(self.work, "own")
        os.makedirs(own, exist_ok=True)
        with open(os.path.join(own, "site.css"), "w", encoding="utf-8") as css:
            css.write(".owner-header { border-top: 7px solid rgb(1, 2, 3); }\n"
                      "h1 { color: rgb(4, 5, 6); }\n")
        with open(os.path.join(own, "header.html"), "w", encoding="utf-8") as header:
            header.write('<p id="club">The <b>Map Club</b> · '
                         '<a id="home" href="{{top}}index.html">Home</a></p>')
        with open(os.path.join(own, "footer.html"), "w", encoding="utf-8") as footer:
            footer.write('<p id="colophon">Kept by the club &amp; friends</p>')
        site = os.path.join(self.work, "own-site")
        run = subprocess.run([ARGS.keldormap, "catalog", "-r", "-o", site,
                              "--css", os.path.join(own, "site.css"),
                              "--header", os.path.join(own, "header.html"),
                              "--footer", os.path.join(own, "footer.html"),
                              os.path.join(self.work, "maps")],
                             stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual(run.returncode, 1, run.stderr)  # the damaged map
        pages = ("index.html", self.page_of("alpha.pud", site))
        self.at_each_width(lambda: self.owner_cases(site, pages))

    def owner_cases(self, site, pages):
        for page in pages:
            with self.subTest(page=page):
                self.open(page, site)
                first, last = self.driver.execute_script(
                    "return [document.body.firstElementChild.textContent,"
                    " document.body.lastElementChild.textContent]")
                self.assertEqual(first, "The Map Club · Home")
                self.assertEqual(last, "Kept by the club & friends")
                self.assertEqual(self.driver.execute_script(
                    "return getComputedStyle(document.querySelector('.owner-header'))"
                    ".borderTopWidth"), "7px")
                self.assertEqual(self.driver.execute_script(
                    "return getComputedStyle(document.querySelector('h1')).color"),
                    "rgb(4, 5, 6)")
                home = self.driver.find_element(By.ID, "home").get_attribute("href")
                self.assertEqual(home, "file://" + os.path.join(site, "index.html"))
                self.assertLessEqual(page_overflow(self.driver), 0)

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
        # The legend under the picture, closed until asked for.
        self.driver.find_element(By.CSS_SELECTOR, "details.legend summary").click()
        legend = self.driver.find_element(By.CSS_SELECTOR, "details.legend img")
        self.assertTrue(legend.is_displayed())
        self.assertGreater(self.driver.execute_script("return arguments[0].naturalWidth", legend), 0)
        self.assertTrue(legend.get_attribute("alt").startswith("Legend: "))
        # The start location, the mine and the patch are marks of their own,
        # each at least 8 pixels across on the page.
        marks = self.driver.execute_script(
            "return Array.from(document.querySelectorAll("
            "'figure.map-picture svg.marks circle, figure.map-picture svg.marks path'))"
            ".map(mark => [mark.closest('.start, .gold, .oil').getAttribute('class'),"
            " mark.getBoundingClientRect().width])")
        self.assertEqual(sorted(kind for kind, _ in marks), ["gold", "oil", "start"])
        self.assertTrue(all(width >= 8 for _, width in marks), marks)
        # The picture links to its file, which is larger than the thumbnail.
        image = picture.find_element(By.TAG_NAME, "img")
        link = picture.find_element(By.CSS_SELECTOR, "a.picture").get_attribute("href")
        self.assertEqual(link, image.get_attribute("src"))
        self.assertTrue(link.endswith(".png"), link)

    def test_the_site_works_over_http_as_from_disk(self):
        # Served as it is by a plain static server on this machine.
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=self.site)
        handler.log_message = lambda *arguments: None
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            top = f"http://127.0.0.1:{server.server_address[1]}/"
            self.driver.get(top + "index.html")
            count = len(self.all_paths())
            self.assertEqual(counter(self.driver), f"1–{count} of {count} maps")
            orcs = [e["path"] for e in self.maps if "orc" in e["races"]]
            self.search("orc")
            self.assertEqual(sorted(index_paths(self.driver)), sorted(orcs))
            self.assertEqual(data_parts_loaded(self.driver), 1)
            link = self.driver.find_element(By.LINK_TEXT, "alpha.pud")
            self.assertTrue(link.get_attribute("href").startswith(top + "maps/"))
            link.click()
            self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "alpha.pud")
            download = self.driver.find_element(By.CSS_SELECTOR, ".files a.download")
            self.assertEqual(download.get_attribute("download"), "alpha.pud")
            self.assertTrue(download.get_attribute("href").endswith("/alpha.pud"))
        finally:
            server.shutdown()
            server.server_close()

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
