"""Runs a page check in a real browser (headless Chromium through Selenium) against a page server of the
test tree: starts the server, reads its port, hands a driver to the check, and stops both. Exits 77
(skipped) when Selenium or Chromium is missing."""
import os
import subprocess
import sys
import tempfile

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    sys.exit(77)

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


def have_chromium():
    return os.path.exists(CHROMIUM) and os.path.exists(DRIVER)


def chromium(profile):
    """Headless Chromium with its profile in the directory `profile`, waiting up to 30 s for a page."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--user-data-dir=" + profile):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(executable_path=DRIVER), options=options)
    driver.set_page_load_timeout(30)
    return driver


def run(server_command, check_pages, name, pass_server=False):
    """With `pass_server` the check also gets the server process, to read what the server prints."""
    if not have_chromium():
        return 77
    with tempfile.TemporaryDirectory(prefix="corvane-browser-", ignore_cleanup_errors=True) as profile:
        server = subprocess.Popen(server_command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        driver = None
        try:
            port = int(server.stdout.readline())
            driver = chromium(profile)
            if pass_server:
                check_pages(driver, port, server)
            else:
                check_pages(driver, port)
        finally:
            # The browser goes before its profile directory does.
            if driver is not None:
                driver.quit()
            server.stdin.close()
            server.wait(timeout=30)
    print(f"{name} passed")
    return 0


def click_and_load(driver, element, wanted):
    """Clicks `element`, waits until the browser has left the page and the new page shows `wanted` (a CSS
    selector), and returns the first element it matches."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait

    old_page = driver.find_element(By.TAG_NAME, "html")
    element.click()
    wait = WebDriverWait(driver, 30)
    wait.until(expected_conditions.staleness_of(old_page))
    return wait.until(expected_conditions.presence_of_element_located((By.CSS_SELECTOR, wanted)))


def apply_and_refresh(driver):
    """Applies the form, checks the reply's heading, and follows "Обновить страницу" back to the form."""
    from selenium.webdriver.common.by import By

    submit = driver.find_element(By.CSS_SELECTOR, "input[type=submit]")
    heading = click_and_load(driver, submit, "h1").text
    assert heading == "Новая конфигурация установлена", heading
    refresh = driver.find_element(By.LINK_TEXT, "Обновить страницу")
    click_and_load(driver, refresh, "input[type=submit]")
