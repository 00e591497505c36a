#!/usr/bin/env python3
"""Device and station names that end a comment, open a script and hold quotes, on every configuration page
that shows them, in a real browser (headless Chromium through Selenium): no script runs, the names show as
text and every input of the device or station is there; a missing page shows such a path as text. Exits 77
(skipped) when Selenium or Chromium is missing."""
import sys
import urllib.parse

import browser_harness

from selenium.webdriver.common.by import By

HOSTILE = "x--><script>document.title='injected'</script>\"'"


def inputs_named(driver, prefix):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('input,select'))"
        ".filter(e => e.name.startsWith(arguments[0])).length", prefix)


def check_pages(driver, port):
    for page, prefix, least in (("SpeechDevicesParameters", "headset " + HOSTILE, 4),
                                ("ChannelParameters", "line interface " + HOSTILE, 2),
                                ("RadiostationsControl", "Radiostations\\" + HOSTILE + " ", 4)):
        driver.get(f"http://admin:secret@127.0.0.1:{port}/{page}")
        assert driver.title == page, (page, driver.title)
        assert driver.execute_script("return document.querySelectorAll('body script').length") == 0, page
        assert inputs_named(driver, prefix) >= least, (page, inputs_named(driver, prefix))
        assert driver.find_elements(By.CSS_SELECTOR, "input[type=submit]"), page

    # A page that does not exist names the requested path as text.
    driver.get(f"http://127.0.0.1:{port}/" + urllib.parse.quote(HOSTILE))
    assert driver.title == "Страница не найдена", driver.title
    assert driver.execute_script("return document.querySelectorAll('body script').length") == 0
    assert "/" + HOSTILE in driver.find_element(By.TAG_NAME, "body").text


if __name__ == "__main__":
    sys.exit(browser_harness.run([sys.argv[1], "HostileNames"], check_pages, "hostile names browser test"))
