#!/usr/bin/env python3
"""The configuration page in a real browser (headless Chromium through Selenium): log in, post the form as a
person does, see the stored values after "Обновить страницу", and see markup in a stored text shown as text.
Exits 77 (skipped) when Selenium or Chromium is missing."""
import sys

import browser_harness

from selenium.webdriver.common.by import By


def check_pages(driver, port):
    driver.get(f"http://admin:secret@127.0.0.1:{port}/Parameters")
    assert driver.find_elements(By.TAG_NAME, "img") == [], "markup of a stored text became an element"
    assert driver.title != "injected"
    assert "<img src=x" in driver.find_element(By.TAG_NAME, "body").text

    port_input = driver.find_element(By.NAME, "HTTP Port")
    assert port_input.get_attribute("value") == "9000"
    port_input.clear()
    port_input.send_keys("8088")
    box = driver.find_element(By.CSS_SELECTOR, "input[type=checkbox][name=ButtonControlEnable]")
    assert box.is_selected()
    box.click()
    submit = driver.find_element(By.CSS_SELECTOR, "input[type=submit]")
    heading = browser_harness.click_and_load(driver, submit, "h1").text
    assert heading == "Новая конфигурация установлена", heading

    refresh = driver.find_element(By.LINK_TEXT, "Обновить страницу")
    browser_harness.click_and_load(driver, refresh, "input[type=submit]")
    assert driver.find_element(By.NAME, "HTTP Port").get_attribute("value") == "8088"
    assert not driver.find_element(By.CSS_SELECTOR, "input[type=checkbox][name=ButtonControlEnable]").is_selected()

    port_input = driver.find_element(By.NAME, "HTTP Port")
    port_input.clear()
    port_input.send_keys("0")
    submit = driver.find_element(By.CSS_SELECTOR, "input[type=submit]")
    body = browser_harness.click_and_load(driver, submit, "body").text
    assert "Введены неправильные параметры" in body, body
    assert 'Значение "Используемый HTTP порт" должно быть между 1 и 32767.' in body, body
    refresh = driver.find_element(By.LINK_TEXT, "Обновить страницу")
    browser_harness.click_and_load(driver, refresh, "input[type=submit]")
    assert driver.find_element(By.NAME, "HTTP Port").get_attribute("value") == "8088"


if __name__ == "__main__":
    sys.exit(browser_harness.run([sys.argv[1], "Parameters"], check_pages, "browser test"))
