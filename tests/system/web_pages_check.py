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
                             with NUMBER as its number, posts it and sees the number after a refresh;
  station-channel LOGIN STATION SHOWN
                             logs in, sets STATION's control channel on the radio station page to SHOWN,
                             posts the page and sees the channel after a refresh;
  new-login LOGIN PASSWORD   logs in, sets the administrator's password to PASSWORD on the general page and
                             posts it; then every configuration page refuses the old login and takes the
                             new one.

Usage: web_pages_check.py PROFILE_DIR STEP ARGS... Exits 77 when Selenium or Chromium is missing."""
import base64
import os
import sys
import time
import urllib.error
import urllib.request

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


def set_and_apply(driver, login, page, field, value, missing):
    """Opens `page` as `login` once `field` (which finds the input) is on it, types `value` there, applies
    the form and returns what the refreshed page shows in the input."""
    assert wait_for(lambda: driver.get(f"http://{login}@{PAGES}/{page}") or field()), missing
    field().clear()
    field().send_keys(value)
    browser_harness.apply_and_refresh(driver)
    return field().get_attribute("value")


def output_level(driver, login, device, db):
    def field():
        return driver.find_element(By.CSS_SELECTOR, f'input[name="{device} :output"]:not([type=hidden])')

    shown = set_and_apply(driver, login, "SpeechDevicesParameters", field, db,
                          f"no output level of {device} on the speech-device page")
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


def station_channel(driver, login, station, shown):
    def field():
        # By XPath: a CSS selector would read the backslash of the name as an escape.
        return driver.find_element(By.XPATH, f"//input[@name='RadiostationsControl\\{station} Channel']")

    stored = set_and_apply(driver, login, "RadiostationsControl", field, shown,
                           f"no channel of station {station} on the radio station page")
    assert stored == shown, stored


CONFIGURATION_PAGES = ("Parameters", "EndPointParameters", "RadiostationsControl", "SpeechDevicesParameters",
                       "ChannelParameters", "GgsGatewayRoute", "SoundsParameters", "TraceParameters")


def page_status(page, login):
    request = urllib.request.Request(f"http://{PAGES}/{page}")
    request.add_header("Authorization", "Basic " + base64.b64encode(login.encode()).decode())
    try:
        with urllib.request.urlopen(request, timeout=30) as reply:
            return reply.status
    except urllib.error.HTTPError as error:
        return error.code


def new_login(driver, login, password):
    assert wait_for(lambda: driver.get(f"http://{login}@{PAGES}/Parameters") or
                    driver.find_element(By.NAME, "Password")), "no general page"
    driver.find_element(By.NAME, "Password").send_keys(password)
    submit = driver.find_element(By.CSS_SELECTOR, "input[type=submit]")
    heading = browser_harness.click_and_load(driver, submit, "h1").text
    assert heading == "Новая конфигурация установлена", heading
    renewed = login.split(":")[0] + ":" + password
    statuses = {page: (page_status(page, login), page_status(page, renewed)) for page in CONFIGURATION_PAGES}
    assert all(status == (401, 200) for status in statuses.values()), statuses


STEPS = {"endpoint": endpoint, "output-level": output_level, "status": status, "forwarding": forwarding,
         "station-channel": station_channel, "new-login": new_login}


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
