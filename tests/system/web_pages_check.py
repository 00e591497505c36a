#!/usr/bin/env python3
"""Run inside a terminal's network namespace: headless Chromium (Selenium) waits for the terminal's web
pages and does one step there, as an administrator or a supervisor would:

  endpoint LOGIN PEER        finds the call to PEER on the status page, logs in as LOGIN (user:password),
                             sets the incoming queue size to 1 on the endpoint parameters page, posts it and
                             sees the stored value after a refresh;
  output-level LOGIN DEVICE DB
                             logs in and sets DEVICE's output level on the speech-device page to DB
                             decibels, applies it and sees it again after a refresh;
  status PEER                finds the call to PEER on the status page, and its RTP figures growing on the
                             RTP statistics page, both ways;
  forwarding LOGIN NUMBER    logs in, checks "Безусловная переадресация" on the endpoint parameters page
                             with NUMBER as its number, posts it and sees the number after a refresh.

Usage: web_pages_check.py PROFILE_DIR STEP ARGS... Exits 77 when Selenium or Chromium is missing."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import browser_harness  # noqa: E402 (found beside the page tests)

from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

PAGES = "127.0.0.1:9000"


def wait_for(condition, seconds=30):
    return wait_value(condition, bool, seconds) is not None


def wait_value(produce, accept, seconds=30):
    """The first value of `produce` that `accept` takes within the time, else None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = produce()
            if accept(value):
                return value
        except WebDriverException:
            pass
        time.sleep(0.5)
    return None


def table_rows(driver, page):
    driver.get(f"http://{PAGES}/{page}")
    return [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
            for row in driver.find_elements(By.TAG_NAME, "tr") if row.find_elements(By.TAG_NAME, "td")]


def call_to(driver, peer):
    """The status page's row of the call to `peer`, or None."""
    return next((row for row in table_rows(driver, "Status") if len(row) == 6 and peer in row[3]), None)


def find_call(driver, peer):
    # The listener opens five seconds after the terminal's set-up.
    assert wait_for(lambda: call_to(driver, peer) is not None), \
        f"no call to {peer} on the status page: {table_rows(driver, 'Status')}"
    return call_to(driver, peer)


def endpoint(driver, login, peer):
    find_call(driver, peer)
    driver.get(f"http://{login}@{PAGES}/EndPointParameters")
    queue = driver.find_element(By.NAME, "IncomingQueueSize")
    assert queue.get_attribute("value") == "3", queue.get_attribute("value")
    queue.clear()
    queue.send_keys("1")
    browser_harness.apply_and_refresh(driver)
    assert driver.find_element(By.NAME, "IncomingQueueSize").get_attribute("value") == "1"


def output_level(driver, login, device, db):
    def field():
        return driver.find_element(By.CSS_SELECTOR, f'input[name="{device} :output"]:not([type=hidden])')

    assert wait_for(lambda: driver.get(f"http://{login}@{PAGES}/SpeechDevicesParameters") or field()), \
        f"no output level of {device} on the speech-device page"
    field().clear()
    field().send_keys(db)
    browser_harness.apply_and_refresh(driver)
    shown = field().get_attribute("value")
    assert float(shown) == float(db), shown


def rtp_figures(driver, token):
    """Packets sent and received of the call `token` on the RTP statistics page, or None."""
    row = next((row for row in table_rows(driver, "RtpStatistic") if row and row[0] == token), None)
    return (int(row[1]), int(row[3])) if row else None


def status(driver, peer):
    token = find_call(driver, peer)[0]
    first = wait_value(lambda: rtp_figures(driver, token), lambda figures: figures is not None and min(figures) > 0)
    assert first, f"no RTP packets counted both ways for {token}: {table_rows(driver, 'RtpStatistic')}"
    later = wait_value(lambda: rtp_figures(driver, token),
                       lambda figures: figures is not None and figures[0] > first[0] and figures[1] > first[1])
    assert later, f"the RTP figures of {token} stand still at {first}: {table_rows(driver, 'RtpStatistic')}"
    print(f"call {token} to {peer}: packets sent {first[0]} -> {later[0]}, received {first[1]} -> {later[1]}")


def forwarding(driver, login, number):
    assert wait_for(lambda: driver.get(f"http://{login}@{PAGES}/EndPointParameters") or
                    driver.find_element(By.NAME, "RemoteForwardingNumber")), "no endpoint parameters page"
    enable = driver.find_element(By.CSS_SELECTOR, 'input[name="RemoteForwardingEnable"][type=checkbox]')
    if not enable.is_selected():
        enable.click()
    field = driver.find_element(By.NAME, "RemoteForwardingNumber")
    field.clear()
    field.send_keys(number)
    browser_harness.apply_and_refresh(driver)
    assert driver.find_element(By.NAME, "RemoteForwardingNumber").get_attribute("value") == number


STEPS = {"endpoint": endpoint, "output-level": output_level, "status": status, "forwarding": forwarding}


def main():
    if not browser_harness.have_chromium():
        return 77
    profile, step, arguments = sys.argv[1], STEPS[sys.argv[2]], sys.argv[3:]
    driver = browser_harness.chromium(profile)
    try:
        step(driver, *arguments)
    finally:
        driver.quit()
    print(f"web pages step {sys.argv[2]} passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
