#!/usr/bin/env python3
"""Run inside a terminal's network namespace during a call: headless Chromium (Selenium) waits for the
terminal's web pages, finds the call to the peer on the status page, logs in as the administrator, sets the
incoming queue size to 1 on the endpoint parameters page, posts it and sees the stored value after a
refresh. Usage: web_pages_check.py PEER_ADDRESS PROFILE_DIR. Exits 77 when Selenium or Chromium is
missing."""
import os
import sys
import time

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    sys.exit(77)

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"
BASE = "http://127.0.0.1:9000"


def wait_for(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if condition():
                return True
        except WebDriverException:
            pass
        time.sleep(0.5)
    return False


def call_rows(driver):
    driver.get(BASE + "/Status")
    return [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
            for row in driver.find_elements(By.TAG_NAME, "tr") if row.find_elements(By.TAG_NAME, "td")]


def click_and_load(driver, element, wanted):
    old_page = driver.find_element(By.TAG_NAME, "html")
    element.click()
    wait = WebDriverWait(driver, 30)
    wait.until(expected_conditions.staleness_of(old_page))
    return wait.until(expected_conditions.presence_of_element_located((By.CSS_SELECTOR, wanted)))


def check(driver, peer):
    # The listener opens five seconds after the terminal's set-up.
    assert wait_for(lambda: any(len(row) == 6 and peer in row[3] for row in call_rows(driver))), \
        f"no call to {peer} on the status page: {call_rows(driver)}"
    driver.get(f"http://admin:secret@127.0.0.1:9000/EndPointParameters")
    queue = driver.find_element(By.NAME, "IncomingQueueSize")
    assert queue.get_attribute("value") == "3", queue.get_attribute("value")
    queue.clear()
    queue.send_keys("1")
    heading = click_and_load(driver, driver.find_element(By.CSS_SELECTOR, "input[type=submit]"), "h1").text
    assert heading == "Новая конфигурация установлена", heading
    click_and_load(driver, driver.find_element(By.LINK_TEXT, "Обновить страницу"), "input[type=submit]")
    assert driver.find_element(By.NAME, "IncomingQueueSize").get_attribute("value") == "1"


def main():
    if not (os.path.exists(CHROMIUM) and os.path.exists(DRIVER)):
        return 77
    peer, profile = sys.argv[1], sys.argv[2]
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--user-data-dir=" + profile):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(executable_path=DRIVER), options=options)
    driver.set_page_load_timeout(30)
    try:
        check(driver, peer)
    finally:
        driver.quit()
    print("web pages check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
