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

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import HeadlessChromium

ARGS = None
MISSING_MAP = "missing.pud"


def index_paths(driver):
    """The map paths of the index's rows, top to bottom, the hidden ones left out."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#maps tbody tr'))"
        ".filter(row => !row.hidden).map(row => row.cells[1].textContent)")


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
        # Status 1: one map is damaged and one cannot be opened; both named.
        self.assertEqual(self.status, 1, self.error_output)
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
        self.assertEqual(sorted(index_paths(self.driver)),
                         sorted([entry["path"] for entry in self.maps] + [MISSING_MAP]))
        # Every readable map's name links to its own page; equal file names in
        # different folders get different pages.
        links = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#maps tbody th a'))"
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

    def test_filter_leaves_the_rows_whose_name_or_description_matches(self):
        self.open("index.html")
        box = self.driver.find_element(By.ID, "filter")
        count = self.driver.find_element(By.CSS_SELECTOR, "output[data-count-for=maps]")
        cases = [
            ("same", ["maps/north/same.pud", "maps/south/same.pud"]),   # the name
            ("RICH IN GOLD", ["maps/big.pud"]),                          # the description, any case
            ("northern", ["maps/north/same.pud"]),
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
        thumbnails = self.driver.execute_script(
            "const images = Array.from(document.querySelectorAll('#maps img'));"
            "return images.map(image => [image.alt, image.complete && image.naturalWidth > 0]);")
        self.assertEqual(len(thumbnails), len(self.maps))
        self.assertTrue(all(alt.startswith("Picture of ") for alt, _ in thumbnails))
        # The first row's is in view, so loaded; the others load as they come into view.
        self.assertTrue(thumbnails[0][1])
        self.driver.find_element(By.LINK_TEXT, "maps/big.pud").click()
        picture = self.driver.find_element(By.CSS_SELECTOR, "figure img")
        self.assertGreater(self.driver.execute_script("return arguments[0].naturalWidth", picture), 0)
        self.assertTrue(picture.get_attribute("alt"))

    def test_map_page_shows_its_facts_and_filters_its_units(self):
        self.open("index.html")
        self.driver.find_element(By.LINK_TEXT, "maps/south/same.pud").click()
        expected = self.expected("maps/south/same.pud")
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
        self.driver.find_element(By.LINK_TEXT, "maps/big.pud").click()
        units = self.expected("maps/big.pud")["units"]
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
                ".find(row => row.cells[1].textContent === arguments[0])", entry["path"])
            self.assertIsNotNone(row, entry["path"])
            self.assertEqual(row.find_element(By.CSS_SELECTOR, "td.description").text,
                             entry["description"])
            link = row.find_element(By.CSS_SELECTOR, "th a")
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

    def test_usable_at_1280_pixels_at_phone_width_and_in_print(self):
        self.open("index.html")
        # At 1280 pixels every column of the index fits: no sideways scrolling.
        fits = self.driver.execute_script(
            "const box = document.querySelector('.scroll');"
            "return box.scrollWidth <= box.clientWidth")
        self.assertTrue(fits)
        try:
            self.driver.set_window_size(390, 844)
            # The wide table scrolls in its own box; the page does not widen.
            overflow = self.driver.execute_script(
                "return document.documentElement.scrollWidth - window.innerWidth")
            self.assertLessEqual(overflow, 0)
            self.save_screenshot("index-phone.png")
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            hidden = self.driver.execute_script(
                "return getComputedStyle(document.querySelector('.controls')).display")
            self.assertEqual(hidden, "none")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
            self.driver.set_window_size(1280, 900)

    def test_screenshots(self):
        self.open("index.html")
        self.save_screenshot("index.png")
        self.driver.find_element(By.LINK_TEXT, "maps/alpha.pud").click()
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
