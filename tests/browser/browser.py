"""Starts headless Chromium under ChromeDriver for the browser tests.

The browser is the one named by KELDORMAP_CHROMIUM, or else the first of
chromium, chromium-browser and google-chrome found on PATH; the driver is
KELDORMAP_CHROMEDRIVER, or else chromedriver on PATH. Each start gets a new,
empty profile folder, and Chromium is kept from every connection of its own
(updates, sync, network prediction), so that a test sees only the pages it
opens.
"""
import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BROWSER_NAMES = ("chromium", "chromium-browser", "google-chrome")


def find_browser():
    """The browser and driver programs, or a sentence saying what is missing."""
    browser = os.environ.get("KELDORMAP_CHROMIUM") or next(
        (found for found in map(shutil.which, BROWSER_NAMES) if found), None)
    driver = os.environ.get("KELDORMAP_CHROMEDRIVER") or shutil.which("chromedriver")
    missing = []
    if not browser or not os.access(browser, os.X_OK):
        missing.append("chromium (or KELDORMAP_CHROMIUM)")
    if not driver or not os.access(driver, os.X_OK):
        missing.append("chromedriver (or KELDORMAP_CHROMEDRIVER)")
    return browser, driver, missing


class HeadlessChromium:
    """A headless Chromium and its driver, stopped and its profile removed on close."""

    def __init__(self, width=1280, height=900):
        browser, driver, missing = find_browser()
        if missing:
            raise RuntimeError("no browser to test with: " + ", ".join(missing))
        self.profile = tempfile.mkdtemp(prefix="keldormap-browser-")
        options = webdriver.ChromeOptions()
        options.binary_location = browser
        for argument in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--user-data-dir=" + self.profile,
                         f"--window-size={width},{height}"):
            options.add_argument(argument)
        # Chromium refuses to start as root inside its sandbox; an ordinary
        # user keeps the sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(driver), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise

    def console_errors(self):
        """The console's error messages since the last call."""
        return [entry["message"] for entry in self.driver.get_log("browser")
                if entry["level"] == "SEVERE"]

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
