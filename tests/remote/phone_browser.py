#!/usr/bin/python3
"""A phone on the shop's Wi-Fi: Debian's chromium, headless, at 390x844.

Usage: phone_browser.py URL CODE TEXT SCREENSHOT

Pairs with CODE (after one wrong code), types TEXT and presses 播放 under 插播,
checks the price list shows as playing, presses its 停止 and waits for the
status to change without a reload, then saves a screenshot. Then asks the PC
(by a line on stdout) to stop its server, to start it again and to unpair
this phone, and checks what the page shows each time. Prints one line per
step; exits 0 when every step held.
"""
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--disable-dev-shm-usage", "--window-size=390,844", "--user-data-dir=" + profile):
        options.add_argument(arg)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 2.0},
        "userAgent": "Mozilla/5.0 (Linux; Android 13; Phone) AppleWebKit/537.36 "
                     "(KHTML, like Gecko) Chrome/120 Mobile Safari/537.36"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def main():
    url, code, text, screenshot = sys.argv[1:5]
    profile = tempfile.mkdtemp(prefix="ostrevan-phone-")
    driver = browser(profile)
    wait = WebDriverWait(driver, 20)
    try:
        started = time.monotonic()
        driver.get(url)
        wait.until(EC.visibility_of_element_located((By.ID, "pairing")))
        print("pairing page after %.0f ms" % ((time.monotonic() - started) * 1000), flush=True)

        wrong = "000000" if code != "000000" else "111111"
        driver.find_element(By.ID, "code").send_keys(wrong)
        driver.find_element(By.ID, "pair").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "pairMessage"), "配对码不对"))
        print("wrong code refused", flush=True)

        driver.find_element(By.ID, "code").clear()
        driver.find_element(By.ID, "code").send_keys(code)
        driver.find_element(By.ID, "phoneName").send_keys("收银台手机")
        driver.find_element(By.ID, "pair").click()
        wait.until(EC.visibility_of_element_located((By.ID, "remote")))
        wait.until(EC.text_to_be_present_in_element((By.ID, "link"), "已连接"))
        print("paired", flush=True)
        cookies = driver.get_cookies()
        session = [c for c in cookies if c["name"] == "ostrevan_session"]
        assert session and session[0]["httpOnly"] and session[0].get("sameSite") == "Strict", cookies
        assert driver.execute_script("return document.cookie") == "", "the session is readable by scripts"

        wait.until(EC.text_to_be_present_in_element((By.ID, "state-price"), "播放中"))
        print("price list playing", flush=True)

        driver.find_element(By.ID, "text").send_keys(text)
        driver.find_element(By.ID, "announce").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "announceMessage"), "已插播"))
        print("ANNOUNCED", flush=True)
        # The page shows it being spoken, pushed from the PC.
        wait.until(EC.text_to_be_present_in_element((By.ID, "nowPlaying"), text))
        print("now playing shown", flush=True)

        # Spoken to its end (a stop now would cut it: a pause cuts what is
        # playing), it reaches today's history on the page.
        wait.until(EC.text_to_be_present_in_element((By.ID, "history"), text))
        wait.until(EC.text_to_be_present_in_element((By.ID, "quick"), text))
        print("history shows the announcement", flush=True)
        # The shown state is pushed by the PC (the pages halt by pausing,
        # which keeps their place): no reload, within a few seconds at most.
        driver.find_element(By.ID, "stop-price").click()
        WebDriverWait(driver, 5).until(
            lambda d: d.find_element(By.ID, "state-price").text in ("已停止", "已暂停"))
        print("price list stopped, seen live: " + driver.find_element(By.ID, "state-price").text, flush=True)

        driver.execute_script("window.scrollTo(0, 0)")
        driver.save_screenshot(screenshot)
        print("screenshot saved", flush=True)

        # The PC's server goes away: the page says so, and comes back by
        # itself once the server is there again.
        print("STOP_SERVER", flush=True)
        wait.until(EC.text_to_be_present_in_element((By.ID, "link"), "已断开"))
        print("SAW_DISCONNECT", flush=True)
        wait.until(EC.text_to_be_present_in_element((By.ID, "link"), "已连接"))
        assert driver.find_element(By.ID, "remote").is_displayed()
        print("reconnected", flush=True)

        # 取消配对 on the PC: the page goes back to pairing.
        print("REVOKE_ME", flush=True)
        wait.until(EC.visibility_of_element_located((By.ID, "pairing")))
        assert not driver.find_element(By.ID, "remote").is_displayed()
        print("back to pairing", flush=True)
        return 0
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
