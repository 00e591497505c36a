#!/usr/bin/env python3
"""The gateway route list in a real browser (headless Chromium through Selenium): add two addresses one
after the other as a person does, see them in order after "Обновить страницу", remove the first and see
the second move up. Exits 77 (skipped) when Selenium or Chromium is missing."""
import sys

import browser_harness

from selenium.webdriver.common.by import By


def entries(driver):
    inputs = driver.find_elements(By.CSS_SELECTOR, "input[type=text][name^='GgsGatewayRoute ']")
    return [element.get_attribute("value") for element in inputs]


def check_pages(driver, port):
    driver.get(f"http://admin:secret@127.0.0.1:{port}/GgsGatewayRoute")
    assert entries(driver) == [""], entries(driver)

    for address in ("127.0.0.21", "127.0.0.22"):
        driver.find_elements(By.CSS_SELECTOR, "input[type=text][name^='GgsGatewayRoute ']")[-1].send_keys(address)
        browser_harness.apply_and_refresh(driver)
    assert entries(driver) == ["127.0.0.21", "127.0.0.22", ""], entries(driver)

    driver.find_element(By.CSS_SELECTOR, "input[type=checkbox][name='GgsGatewayRoute 1 Remove']").click()
    browser_harness.apply_and_refresh(driver)
    assert entries(driver) == ["127.0.0.22", ""], entries(driver)


if __name__ == "__main__":
    sys.exit(browser_harness.run([sys.argv[1], "GgsGatewayRoute"], check_pages, "gateway browser test"))
