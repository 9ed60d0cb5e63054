#!/usr/bin/python3
"""Page ready on loopback in Debian's chromium (headless, 390x844): from the
first byte of the page to the moment it can be used (the pairing form, or the
first live state of a paired phone), as the page marks it.

Usage: page_ready.py URL CODE RUNS    prints "unpaired MS" and "paired MS" lines.
"""
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

READY = """
const nav = performance.getEntriesByType('navigation')[0];
const mark = performance.getEntriesByName('ostrevan-ready')[0];
return mark ? mark.startTime - nav.responseStart : null;
"""


def main():
    url, code, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    profile = tempfile.mkdtemp(prefix="ostrevan-bench-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--disable-dev-shm-usage", "--window-size=390,844", "--user-data-dir=" + profile):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    wait = WebDriverWait(driver, 20)
    try:
        def measure(kind):
            driver.get(url)
            value = wait.until(lambda d: d.execute_script(READY))
            print("%s %.1f" % (kind, value), flush=True)

        for _ in range(runs):
            measure("unpaired")
        driver.find_element(By.ID, "code").send_keys(code)
        driver.find_element(By.ID, "pair").click()
        wait.until(EC.visibility_of_element_located((By.ID, "remote")))
        for _ in range(runs):
            measure("paired")
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
