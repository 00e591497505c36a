#!/usr/bin/env python3
"""The speech-device page in a real browser (headless Chromium through Selenium): a headset's output level
entered in decibels and self-listening switched on, applied as a person does, are shown again after
"Обновить страницу". The self-listening level joins the page only when the pages are built again, not after
a post. Exits 77 (skipped) when Selenium or Chromium is missing."""
import sys

import browser_harness

from selenium.webdriver.common.by import By


def field(driver, name):
    return driver.find_element(By.CSS_SELECTOR, f'input[name="{name}"]:not([type=hidden])')


def check_pages(driver, port):
    driver.get(f"http://admin:secret@127.0.0.1:{port}/SpeechDevicesParameters")
    assert field(driver, "headset #1 :output").get_attribute("value") == "0.00"
    assert field(driver, "mic #1 :input").get_attribute("value") == "0.00"
    assert not driver.find_elements(By.CSS_SELECTOR, 'input[name="headset #1 :selflistening"]')

    output = field(driver, "headset #1 :output")
    output.clear()
    output.send_keys("-6")
    field(driver, "headset #1 :selflisteningenable").click()
    browser_harness.apply_and_refresh(driver)

    assert field(driver, "headset #1 :output").get_attribute("value") == "-6.00"
    assert field(driver, "headset #1 :selflisteningenable").is_selected()
    assert not driver.find_elements(By.CSS_SELECTOR, 'input[name="headset #1 :selflistening"]')


if __name__ == "__main__":
    sys.exit(browser_harness.run([sys.argv[1], "SpeechDevicesParameters"], check_pages,
                                 "speech device browser test"))
