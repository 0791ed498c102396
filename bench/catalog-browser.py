#!/usr/bin/python3
"""Times the catalog's index in headless Chromium, from file://, in the
page's own clock:

  /usr/bin/python3 bench/catalog-browser.py SITE_DIR [LOADS]

- usable: the Navigation Timing API's domContentLoadedEventEnd of the index,
  LOADS loads from a blank page, median and largest;
- the first view's bytes: the index and every file it loaded a second
  after its load event (their sizes on disk: file:// reports none);
- the data's arrival: from a focus in the search box, which asks for the
  rows' data, until the first keystroke is answered;
- a keystroke in the search box, once the data is there: from the input
  event until the page is laid out again, for each key of a few words
  typed and taken back.

Needs Debian's chromium, chromium-driver and python3-selenium (run with
/usr/bin/python3). The site is made by `keldormap catalog`, as
bench/catalog-index.sh makes it.
"""
import os
import statistics
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
from browser import HeadlessChromium  # noqa: E402

# One key into the search box (or one taken back), and the milliseconds
# until the page is laid out again.
KEYSTROKE = """
const box = document.getElementById('search');
const start = performance.now();
box.value = arguments[0] === '\\b' ? box.value.slice(0, -1) : box.value + arguments[0];
box.dispatchEvent(new Event('input'));
document.body.getBoundingClientRect();
void document.documentElement.offsetHeight;
return [performance.now() - start, document.getElementById('count').textContent];
"""

WORDS = ["human", "orc", "winter", "map01", "rescue"]


def milliseconds(values):
    return f"median {statistics.median(values):.1f} ms, largest {max(values):.1f} ms"


def main():
    site = os.path.abspath(sys.argv[1])
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    index = "file://" + os.path.join(site, "index.html")
    browser = HeadlessChromium()
    try:
        driver = browser.driver
        usable = []
        for _ in range(loads + 1):
            driver.get("about:blank")
            driver.get(index)
            usable.append(driver.execute_script(
                "return performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd"))
        usable = usable[1:]  # the first load warms the file cache
        print(f"index: {driver.find_element('id', 'count').text}")
        print(f"usable (domContentLoadedEventEnd): {milliseconds(usable)}, {loads} loads")
        time.sleep(1)
        # What the page loaded: its stylesheets, icon and scripts, and the
        # pictures that have arrived (the others wait to come into view).
        loaded = driver.execute_script(
            "return [...document.querySelectorAll('link[href]')].map(link => link.href)"
            ".concat([...document.scripts].filter(s => s.src).map(s => s.src))"
            ".concat([...document.images].filter(i => i.complete && i.naturalWidth > 0)"
            ".map(i => i.currentSrc))")
        files = [os.path.join(site, "index.html")] + [
            urllib.parse.unquote(urllib.parse.urlparse(name).path) for name in loaded]
        sizes = sum(os.path.getsize(path) for path in files)
        data = [name for name in loaded if os.path.basename(name).startswith("rows-")]
        pictures = len([name for name in loaded if name.endswith(".png")])
        print(f"first view: {sizes:,} bytes in {len(files)} files (index.html "
              f"{os.path.getsize(files[0]):,}, {pictures} pictures); data parts among them: "
              f"{len(data)}")
        parts = len([name for name in os.listdir(site) if name.startswith("rows-")])
        data_bytes = sum(os.path.getsize(os.path.join(site, name)) for name in os.listdir(site)
                         if name.startswith("rows-"))
        print(f"data: {data_bytes:,} bytes in {parts} parts")
        start = time.monotonic()
        driver.find_element("id", "search").click()
        answer = driver.execute_script(KEYSTROKE, "h")
        while "Loading" in driver.find_element("id", "count").text:
            time.sleep(0.005)
        print(f"data loaded and the first key answered: "
              f"{(time.monotonic() - start) * 1000:.0f} ms after the focus")
        driver.execute_script(KEYSTROKE, "\b")
        strokes = []
        for word in WORDS:
            for key in word:
                strokes.append(driver.execute_script(KEYSTROKE, key)[0])
            answer = driver.execute_script("return document.getElementById('count').textContent")
            print(f"  '{word}': {answer}")
            for _ in word:
                strokes.append(driver.execute_script(KEYSTROKE, "\b")[0])
        print(f"keystroke answered: {milliseconds(strokes)}, {len(strokes)} keys")
        errors = browser.console_errors()
        if errors:
            raise SystemExit(f"console errors: {errors}")
    finally:
        browser.close()


if __name__ == "__main__":
    main()
