#!/usr/bin/env python3
"""Drives the head office's console in a real headless chromium.

usage: console_browser.py URL USER PASSWORD PRICE_LIST_FILE OUT_DIR [SCREENSHOT_DIR]

Signs in, waits for the shops s1 and s2 to show as online, pushes the price
list to all shops and waits until both applied it, announces twice to all,
finds the announcement in 播放报表 and downloads the proof-of-play CSV into
OUT_DIR. Prints "ok" and the CSV's path at the end; exits non-zero with the
step that failed.
"""
import glob
import os
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

ANNOUNCEMENT = '各位顾客，会员日全场九折'


def main():
    url, user, password, list_file, out_dir = sys.argv[1:6]
    shots = sys.argv[6] if len(sys.argv) > 6 else ''
    options = Options()
    options.binary_location = '/usr/bin/chromium'
    for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-dev-shm-usage',
              '--window-size=1440,900', '--lang=zh-CN', '--user-data-dir=' + os.path.join(out_dir, 'profile')):
        options.add_argument(a)
    options.add_experimental_option('prefs', {'download.default_directory': out_dir,
                                              'download.prompt_for_download': False})
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    step = 'start'
    try:
        driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': out_dir})
        wait = WebDriverWait(driver, 60, poll_frequency=0.2)
        by_id = lambda i: driver.find_element(By.ID, i)

        step = 'sign in'
        driver.get(url)
        wait.until(lambda d: by_id('login').is_displayed())
        by_id('login-user').send_keys(user)
        by_id('login-password').send_keys(password)
        by_id('login-button').click()
        wait.until(lambda d: d.find_element(By.TAG_NAME, 'body').get_attribute('data-ready') == '1')
        ready_ms = driver.find_element(By.TAG_NAME, 'body').get_attribute('data-shops-ready-ms')

        step = 'see the shops online'
        def online(shop):
            rows = driver.find_elements(By.CSS_SELECTOR, f'#shop-table tr[data-shop="{shop}"] td.state')
            return rows and rows[0].text == '在线'
        wait.until(lambda d: online('s1') and online('s2'))
        # A hostile shop name is shown as the text it is.
        if driver.find_elements(By.CSS_SELECTOR, '#shop-table img, #shop-table script'):
            raise RuntimeError('markup from a shop message reached the page')
        if driver.execute_script('return window.hacked === 1'):
            raise RuntimeError('a shop message ran script in the page')

        step = 'push a price list'
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-page="push"]').click()
        Select(by_id('push-mode')).select_by_value('price')
        by_id('push-name').send_keys('周末报价')
        with open(list_file, encoding='utf-8') as f:
            driver.execute_script(
                "const t = document.getElementById('push-list'); t.value = arguments[0];"
                "t.dispatchEvent(new Event('input'));", f.read())
        by_id('push-check').click()
        wait.until(lambda d: '店铺检查通过' in by_id('push-verdict').text)
        by_id('push-send').click()
        wait.until(lambda d: '已推送' in by_id('push-result').text)
        def both_applied(d):
            # The table is redrawn as statuses arrive: read it in one go.
            states = d.execute_script(
                "return [...document.querySelectorAll('#push-table tbody tr:first-child td.applied li')]"
                ".map((li) => li.textContent)")
            return 's1：已应用' in states and 's2：已应用' in states
        wait.until(both_applied)
        if shots:
            driver.save_screenshot(os.path.join(shots, 'console-push.png'))

        step = 'announce'
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-page="announce"]').click()
        by_id('announce-text').send_keys(ANNOUNCEMENT)
        repeat = by_id('announce-repeat')
        repeat.clear()
        repeat.send_keys('2')
        by_id('announce-send').click()
        wait.until(lambda d: '已插播' in by_id('announce-result').text)

        step = 'find the announcement in 播放报表'
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-page="report"]').click()
        Select(by_id('report-tab')).select_by_visible_text('插播')
        by_id('report-text').send_keys('会员日')

        def found(d):
            by_id('report-run').click()
            time.sleep(0.5)
            cells = d.find_elements(By.CSS_SELECTOR, '#report-table tbody tr td.text')
            return len([c for c in cells if c.text == ANNOUNCEMENT]) == 2 and '播放 4 次' in by_id('report-totals').text
        WebDriverWait(driver, 60, poll_frequency=1).until(found)
        wait.until(lambda d: d.execute_script(
            "const i = document.getElementById('report-chart'); return i.complete && i.naturalWidth > 0"))
        if shots:
            driver.save_screenshot(os.path.join(shots, 'console-report.png'))

        step = 'download the CSV'
        by_id('report-csv').click()
        def downloaded(d):
            files = [f for f in glob.glob(os.path.join(out_dir, '*.csv'))]
            return files[0] if files and not glob.glob(os.path.join(out_dir, '*.crdownload')) else False
        path = WebDriverWait(driver, 60, poll_frequency=0.2).until(downloaded)
        if shots:
            driver.find_element(By.CSS_SELECTOR, '#tabs button[data-page="shops"]').click()
            time.sleep(1.5)  # the live update of the day's counts
            driver.save_screenshot(os.path.join(shots, 'console-shops.png'))
        print('shops ready ms', ready_ms)
        print('ok', path)
        return 0
    except (TimeoutException, RuntimeError) as e:
        print(f'failed at "{step}": {e!r}', file=sys.stderr)
        try:
            print(driver.find_element(By.TAG_NAME, 'body').text[:3000], file=sys.stderr)
            driver.save_screenshot(os.path.join(out_dir, 'failure.png'))
        except Exception:
            pass
        return 1
    finally:
        driver.quit()


if __name__ == '__main__':
    sys.exit(main())
