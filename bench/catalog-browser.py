#!/usr/bin/python3
"""Times the catalog's index in headless Chromium: sorting by a column (both
ways) and filtering, on a site of many maps, each from the click or the
keystroke until the page has been laid out again, in the page's own clock.

  /usr/bin/python3 bench/catalog-browser.py SITE_DIR [ROUNDS]

Needs Debian's chromium, chromium-driver and python3-selenium (run with
/usr/bin/python3). The site is made by `keldormap catalog`, for instance of
the corpus of bench/catalog.sh.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
from browser import HeadlessChromium  # noqa: E402

# Runs one action and returns the milliseconds until the page is laid out.
TIMED = """
const act = new Function(arguments[0]);
const start = performance.now();
act();
document.body.getBoundingClientRect();
void document.documentElement.offsetHeight;
return performance.now() - start;
"""

ACTIONS = {
    "sort by name": "document.querySelectorAll('#maps thead th button')[0].click()",
    "sort by size": "document.querySelectorAll('#maps thead th button')[2].click()",
    "sort by gold": "document.querySelectorAll('#maps thead th button')[6].click()",
    "filter 'gold'": ("const box = document.getElementById('filter'); box.value = 'gold';"
                      "box.dispatchEvent(new Event('input'))"),
    "filter cleared": ("const box = document.getElementById('filter'); box.value = '';"
                       "box.dispatchEvent(new Event('input'))"),
}


def main():
    site = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    browser = HeadlessChromium()
    try:
        driver = browser.driver
        driver.get("file://" + os.path.join(site, "index.html"))
        shown = driver.execute_script(
            "return document.querySelector('output[data-count-for=maps]').textContent")
        print(f"index: {shown}")
        for name, action in ACTIONS.items():
            times = [driver.execute_script(TIMED, action) for _ in range(rounds)]
            print(f"{name}: median {statistics.median(times):.1f} ms, "
                  f"max {max(times):.1f} ms, {rounds} runs")
        errors = browser.console_errors()
        if errors:
            raise SystemExit(f"console errors: {errors}")
    finally:
        browser.close()


if __name__ == "__main__":
    main()
