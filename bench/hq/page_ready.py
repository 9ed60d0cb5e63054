#!/usr/bin/env python3
"""How long the console's 门店 page takes in headless chromium.

usage: page_ready.py URL USER PASSWORD OUT_DIR [RUNS]
Prints "ready MS rows N", MS from the sign-in until the shop table is filled
(the page's own figure: fetch and render), then per reload of the signed-in
page "reload MS page MS navigation MS": as seen by the driver, the page's own
figure, and from the start of the navigation until the table is filled.
"""
import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def main():
    url, user, password, out_dir = sys.argv[1:5]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    options = Options()
    options.binary_location = '/usr/bin/chromium'
    for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-dev-shm-usage',
              '--window-size=1440,900', '--user-data-dir=' + os.path.join(out_dir, 'profile')):
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    try:
        wait = WebDriverWait(driver, 60, poll_frequency=0.05)
        driver.get(url)
        wait.until(lambda d: d.find_element(By.ID, 'login').is_displayed())
        driver.find_element(By.ID, 'login-user').send_keys(user)
        driver.find_element(By.ID, 'login-password').send_keys(password)
        driver.find_element(By.ID, 'login-button').click()
        wait.until(lambda d: d.find_element(By.TAG_NAME, 'body').get_attribute('data-ready') == '1')
        rows = len(driver.find_elements(By.CSS_SELECTOR, '#shop-table tbody tr'))
        print('ready', driver.find_element(By.TAG_NAME, 'body').get_attribute('data-shops-ready-ms'), 'rows', rows)
        for _ in range(runs):
            start = time.monotonic()
            driver.refresh()
            wait.until(lambda d: d.find_element(By.TAG_NAME, 'body').get_attribute('data-ready') == '1')
            took = (time.monotonic() - start) * 1000
            body = driver.find_element(By.TAG_NAME, 'body')
            print('reload %.0f page %s navigation %s' % (took, body.get_attribute('data-shops-ready-ms'),
                                                         body.get_attribute('data-ready-at-ms')))
        return 0
    finally:
        driver.quit()


if __name__ == '__main__':
    sys.exit(main())
