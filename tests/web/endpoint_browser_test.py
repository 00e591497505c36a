#!/usr/bin/env python3
"""The endpoint's pages in a real browser (headless Chromium through Selenium): the status page shows the
endpoint's live call and its RTP figures; the administrator logs in to the endpoint parameters page, sets
the incoming queue size to 1 and posts it; the reply says the values take effect at the next set-up, the
page shows the stored value, and after the server sets the page up again, as the terminal's device-page
refresh does, the endpoint works with it. The gatekeeper password is never in the page; a typed one reaches
the endpoint at the next set-up. A listener address this host does not have is refused. Exits 77 (skipped)
when Selenium or Chromium is missing."""
import sys
import time

import browser_harness

from selenium.webdriver.common.by import By


def wait_for(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def call_rows(driver, port, page):
    driver.get(f"http://127.0.0.1:{port}/{page}")
    return [row for row in driver.find_elements(By.TAG_NAME, "tr") if row.find_elements(By.TAG_NAME, "td")]


def set_up_again(server):
    server.stdin.write("refresh\n")
    server.stdin.flush()


def check_pages(driver, port, server):
    assert wait_for(lambda: len(call_rows(driver, port, "Status")) == 2), "the status page shows no call"
    cells = [cell.text for cell in call_rows(driver, port, "Status")[1].find_elements(By.TAG_NAME, "td")]
    assert "127.0.0.1" in cells[3], cells
    assert driver.find_elements(By.TAG_NAME, "td")[0].text == "1"
    assert wait_for(lambda: int(call_rows(driver, port, "RtpStatistic")[0].find_elements(By.TAG_NAME, "td")[1].text) > 0), \
        "no RTP packets counted"

    driver.get(f"http://admin:secret@127.0.0.1:{port}/EndPointParameters")
    queue = driver.find_element(By.NAME, "IncomingQueueSize")
    assert queue.get_attribute("value") == "3", queue.get_attribute("value")
    queue.clear()
    queue.send_keys("1")
    submit = driver.find_element(By.CSS_SELECTOR, "input[type=submit]")
    heading = browser_harness.click_and_load(driver, submit, "h1").text
    assert heading == "Новая конфигурация установлена", heading
    assert "Новые значения вступят в силу при следующей настройке терминала" in driver.page_source
    set_up_again(server)
    assert server.stdout.readline().strip() == "incoming queue 1"
    assert server.stdout.readline().strip() == "gatekeeper password kept", "an empty entry keeps the password"

    refresh = driver.find_element(By.LINK_TEXT, "Обновить страницу")
    browser_harness.click_and_load(driver, refresh, "input[type=submit]")
    assert driver.find_element(By.NAME, "IncomingQueueSize").get_attribute("value") == "1"

    # The gatekeeper password: never in the page, replaced by what is typed.
    password = driver.find_element(By.NAME, "GatekeeperPassword")
    assert password.get_attribute("type") == "password" and password.get_attribute("value") == ""
    assert "stored-gk-pw" not in driver.page_source
    password.send_keys("typed pw")
    browser_harness.apply_and_refresh(driver)
    set_up_again(server)
    assert server.stdout.readline().strip() == "incoming queue 1"
    assert server.stdout.readline().strip() == "gatekeeper password now typed pw"
    assert driver.find_element(By.NAME, "GatekeeperPassword").get_attribute("value") == ""
    assert "typed pw" not in driver.page_source

    # A listener on an address this host does not have is refused as it is typed, not found missing at the
    # next start.
    entry = driver.find_element(By.XPATH, "//input[@name='Terminal Listeners\\Interface 1']")
    entry.send_keys("ip$192.0.2.11:1720")
    submit = driver.find_element(By.CSS_SELECTOR, "input[type=submit]")
    heading = browser_harness.click_and_load(driver, submit, "h1").text
    assert heading == "Введены неправильные параметры", heading
    body = driver.find_element(By.TAG_NAME, "body").text
    assert 'Значение "Используемые интерфейсы" не может содержать "ip$192.0.2.11:1720".' in body, body


if __name__ == "__main__":
    sys.exit(browser_harness.run([sys.argv[1], "EndPointParameters"], check_pages, "endpoint browser test",
                                 pass_server=True))
