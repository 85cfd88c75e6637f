#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web page of kalvento-cli serve in headless Chromium, run by scripts/check-browser.

Against serve on loopback on the demo data: a number typed is searched while typing and on
submitting, and the table shown equals the rows of /query for the very parameters of the page's
address, the digits those of /dial; with script turned off the same by submitting the form; a
refused number shows the German line /query gives for it, with status 400; "Ausland" with a
"Land" chosen shows the rows of /query?destination= for that Land, with script and by submitting the
plain form, the Land selector showing only with "Ausland"; axe-core finds no violation on the empty
page, a page with results (light and dark), a page abroad and a refused number; at 360 px the page
needs no sideways scrolling. Against serve on a copy of the demo data whose
provider name and remark hold markup, quotes and ampersands: they show as text and no script
runs. Screenshots at 360 x 800 and 1280 x 800, light and dark, go to --shots.
"""
import argparse
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

NUMBER = "030 1234567"
REFUSED = "110"
# A destination of the demo data with its own zone (Turkish mobile networks).
LAND = "905"
# A fixed hour and day range: the cheapest prefix cannot change between the page and /query.
HOUR, DAY = "20", "0"
# Within the 25 characters a short name may have.
HOSTILE_NAME = "<script>k=1</script>\"&'Q"
HOSTILE_REMARK = "<img src=x onerror=k=2> <b>Fern</b> & \"mehr\""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start_serve(cli, home, log):
    env = dict(os.environ, KALVENTO_HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"))
    proc = subprocess.Popen(
        [cli, "serve", "--data", os.path.join(home, "data", "de"), "--listen", "127.0.0.1:0"],
        stdout=subprocess.PIPE, stderr=open(log, "wb"), env=env, text=True)
    address = proc.stdout.readline().strip()
    if not address:
        proc.kill()
        raise Failure("serve startete nicht: " + open(log, encoding="utf-8", errors="replace").read())
    return proc, "http://" + address


def fetch(url):
    """Status, content type and body of a GET."""
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            return r.status, r.headers.get("Content-Type", ""), r.read().decode("utf-8"), r.headers
    except urllib.error.HTTPError as e:
        return e.code, e.headers.get("Content-Type", ""), e.read().decode("utf-8"), e.headers


def hostile_set(source, cli, home):
    """The demo data with markup, quotes and ampersands in one provider's name and one remark."""
    src = os.path.join(home, "csv")
    shutil.copytree(source, src, ignore=shutil.ignore_patterns("CMakeLists.txt"))

    def rewrite(name, change):
        path = os.path.join(src, name)
        with open(path, encoding="cp1252", newline="") as f:
            rows = list(csv.reader(f))
        changed = [change(row) if i > 0 else row for i, row in enumerate(rows)]
        with open(path, "w", encoding="cp1252", newline="") as f:
            csv.writer(f, lineterminator="\r\n").writerows(changed)

    rewrite("Anbieter.csv", lambda r: r[:1] + [HOSTILE_NAME] + r[2:] if r[1] == "Ostseetel" else r)
    rewrite("Tarife.csv", lambda r: r[:12] + [HOSTILE_REMARK] + r[13:] if r[8] == "Ostseetel Fern" else r)
    os.makedirs(os.path.join(home, "data", "temp"))
    subprocess.run([cli, "import-csv", src, os.path.join(home, "data", "de")], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, KALVENTO_HOME=home))


def browser(work, script):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    profile = tempfile.mkdtemp(dir=work)
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--window-size=1280,800",
                 "--lang=de-DE"):
        options.add_argument(flag)
    if not script:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_script_timeout(60)
    return driver


def viewport(driver, width, height, dark):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})


def wait(driver, condition, what, seconds=10):
    try:
        return WebDriverWait(driver, seconds).until(lambda d: condition(d))
    except Exception as e:
        raise Failure("wartet vergeblich auf " + what) from e


def table(driver):
    """The rows shown (Vorwahl, Anbieter, von-bis, Cent, Takt, €) and the comparison row."""
    def cells(tr):
        return [tr.find_element(By.TAG_NAME, "th").text.strip(),
                tr.find_element(By.CSS_SELECTOR, ".name").text.strip()] + \
               [td.text.strip() for td in tr.find_elements(By.TAG_NAME, "td")[1:]]
    rows = [cells(tr) for tr in driver.find_elements(By.CSS_SELECTOR, "#tarife tbody tr")]
    foot = driver.find_elements(By.CSS_SELECTOR, "#tarife tfoot tr")
    return rows, cells(foot[0]) if foot else None


def json_cells(row):
    return [row[k].strip() for k in ("Vorwahl", "Anbieter", "VonBis", "Cent", "Takt", "Euro")]


def table_as_query(driver, base, search):
    """The table and comparison row of the page shown equal /query's for search; its answer and
    the rows."""
    status, _, body, _ = fetch(base + "/query" + search)
    check(status == 200, "/query%s antwortet %d: %s" % (search, status, body))
    answer = json.loads(body)
    rows, comparison = table(driver)
    check(rows, "die Seite zeigt keine Tarife für " + search)
    check(rows == [json_cells(r) for r in answer["rows"]],
          "die Tabelle weicht von /query%s ab:\n%s\n%s" % (search, rows, [json_cells(r) for r in answer["rows"]]))
    expected = json_cells(answer["comparison"]) if answer["comparison"] else None
    check(comparison == expected, "die Vergleichszeile weicht ab: %s / %s" % (comparison, expected))
    return answer, rows


def same_as_query(driver, base):
    """The table and the digits of the page shown equal /query and /dial for its parameters."""
    search = driver.execute_script("return location.search")
    _, rows = table_as_query(driver, base, search)
    status, _, dial, _ = fetch(base + "/dial" + search)
    check(status == 200, "/dial%s antwortet %d" % (search, status))
    shown = driver.find_element(By.ID, "ziffern")
    check(shown.get_attribute("data-ziffern") == dial.strip(), "die Ziffern weichen von /dial ab")
    check(shown.text.replace(" ", "") == dial.strip(), "die gezeigten Ziffern weichen von /dial ab")
    return len(rows)


def same_as_destination_query(driver, base):
    """The table of a page abroad equals /query?destination= for its Land: the form's target 3 is
    that question."""
    params = urllib.parse.parse_qsl(driver.execute_script("return location.search").lstrip("?"))
    check(("target", "3") in params, "die Seite fragt nicht nach Ausland: %s" % params)
    search = "?" + urllib.parse.urlencode([(k, v) for k, v in params if k not in ("target", "number")])
    answer, rows = table_as_query(driver, base, search)
    name = answer["query"]["destination"]["name"]
    check(("Ausland: " + name) in driver.find_element(By.ID, "ziel").text, "die Seite nennt %s nicht" % name)
    return len(rows)


def choose_abroad(driver):
    """Ausland, then its Land: the Land selector shows only once Ausland is chosen."""
    land = driver.find_element(By.ID, "destination")
    check(not land.is_displayed(), "der Land-Wähler zeigt sich ohne Ausland")
    Select(driver.find_element(By.ID, "hour")).select_by_value(HOUR)
    Select(driver.find_element(By.ID, "day")).select_by_value(DAY)
    driver.find_element(By.ID, "number").clear()
    Select(driver.find_element(By.ID, "target")).select_by_value("3")
    check(land.is_displayed(), "mit Ausland fehlt der Land-Wähler")
    Select(land).select_by_value(LAND)


def axe(driver, source, state):
    driver.execute_script(source)
    violations = driver.execute_async_script(
        "var done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then(function (r) { done(r.violations); },"
        " function (e) { done([{id: 'axe-error', help: String(e), nodes: []}]); });")
    for v in violations:
        print("  axe %s: %s: %s" % (state, v["id"], v["help"]))
        for node in v["nodes"][:3]:
            print("    " + node.get("html", "")[:200])
    check(not violations, "axe-core meldet %d Verstöße (%s)" % (len(violations), state))
    return state


def fill(driver, number):
    Select(driver.find_element(By.ID, "hour")).select_by_value(HOUR)
    Select(driver.find_element(By.ID, "day")).select_by_value(DAY)
    field = driver.find_element(By.ID, "number")
    field.clear()
    field.send_keys(number)


def submit(driver):
    """Submits the form; milliseconds from the submit to the new page with its table loaded, as
    the browser measured the navigation."""
    old = driver.find_element(By.TAG_NAME, "html")
    driver.find_element(By.CSS_SELECTOR, "#suche button[type=submit]").click()
    wait(driver, lambda d: old.id != d.find_element(By.TAG_NAME, "html").id, "die Antwortseite")
    wait(driver, lambda d: d.execute_script("return document.readyState") == "complete", "das Laden")
    return driver.execute_script(
        "var n = performance.getEntriesByType('navigation')[0]; return n.loadEventEnd - n.startTime;")


def no_sideways_scroll(driver, width):
    scroll = driver.execute_script("return document.documentElement.scrollWidth")
    check(scroll <= width, "bei %d px Breite ist die Seite %d px breit" % (width, scroll))


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--build", required=True)
    args.add_argument("--source", required=True)
    args.add_argument("--axe", required=True)
    args.add_argument("--shots", required=True)
    a = args.parse_args()
    cli = os.path.join(a.build, "bin", "kalvento-cli")
    axe_source = open(a.axe, encoding="utf-8").read()
    os.makedirs(a.shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kalvento-browser-")
    servers, drivers = [], []
    started = time.monotonic()
    try:
        demo_home = os.path.join(work, "demo")
        os.makedirs(os.path.join(demo_home, "data"))
        shutil.copytree(os.path.join(a.build, "bin", "data", "de"), os.path.join(demo_home, "data", "de"))
        hostile_home = os.path.join(work, "hostile")
        hostile_set(os.path.join(a.source, "data", "de"), cli, hostile_home)
        proc, base = start_serve(cli, demo_home, os.path.join(work, "demo.log"))
        servers.append(proc)
        proc, hostile = start_serve(cli, hostile_home, os.path.join(work, "hostile.log"))
        servers.append(proc)

        # Script on: the empty page, searching while typing, submitting, copying.
        d = browser(work, True)
        drivers.append(d)
        viewport(d, 1280, 800, False)
        d.get(base + "/")
        check(d.find_element(By.TAG_NAME, "html").get_attribute("lang") == "de", "lang ist nicht de")
        check(not d.find_elements(By.ID, "tarife"), "die leere Seite zeigt eine Tabelle")
        states = [axe(d, axe_source, "leere Seite")]
        viewport(d, 360, 800, False)
        no_sideways_scroll(d, 360)
        with open(os.path.join(a.shots, "web-page-empty-360.png"), "wb") as f:
            f.write(d.get_screenshot_as_png())
        viewport(d, 1280, 800, False)
        fill(d, NUMBER)
        wait(d, lambda d: d.find_elements(By.ID, "ziffern") and "number=" in d.current_url,
             "die Suche beim Tippen")
        rows = same_as_query(d, base)
        submitted_ms = submit(d)
        rows = same_as_query(d, base)
        check(d.find_element(By.ID, "kopieren").is_displayed(), "mit Skript fehlt der Kopierknopf")
        d.find_element(By.ID, "kopieren").click()
        wait(d, lambda d: d.find_element(By.ID, "kopiert").text.startswith("Kopiert: "), "das Kopieren")
        states.append(axe(d, axe_source, "Ergebnis"))
        for width in (360, 1280):
            for dark in (False, True):
                viewport(d, width, 800, dark)
                no_sideways_scroll(d, width)
                name = "web-page-%d%s.png" % (width, "-dark" if dark else "")
                with open(os.path.join(a.shots, name), "wb") as f:
                    f.write(d.get_screenshot_as_png())
                if width == 360:
                    # On a phone the table reflows rather than scrolling in its box.
                    box = d.execute_script("var t = document.querySelector('.tabelle');"
                                           "return [t.scrollWidth, t.clientWidth];")
                    check(box[0] <= box[1], "bei 360 px braucht die Tabelle %d px, hat %d px" % tuple(box))
                    d.execute_script("document.getElementById('ziel').scrollIntoView()")
                    name = "web-page-360-table%s.png" % ("-dark" if dark else "")
                    with open(os.path.join(a.shots, name), "wb") as f:
                        f.write(d.get_screenshot_as_png())
                    d.execute_script("window.scrollTo(0, 0)")
                if dark and width == 360:
                    states.append(axe(d, axe_source, "Ergebnis dunkel, 360 px"))
        viewport(d, 1280, 800, False)

        fill(d, REFUSED)
        submit(d)
        search = d.execute_script("return location.search")
        status, kind, _, _ = fetch(base + "/" + search)
        check(status == 400 and kind.startswith("text/html"),
              "eine abgelehnte Nummer gibt %d %s, nicht 400 mit der Seite" % (status, kind))
        _, _, body, _ = fetch(base + "/query" + search)
        line = json.loads(body)["error"]
        check(d.find_element(By.CSS_SELECTOR, "#ergebnis .fehler").text == line,
              "die Seite zeigt für %s nicht \"%s\"" % (REFUSED, line))
        check(not d.find_elements(By.ID, "tarife"), "eine abgelehnte Nummer zeigt eine Tabelle")
        states.append(axe(d, axe_source, "abgelehnte Nummer"))
        viewport(d, 360, 800, True)
        with open(os.path.join(a.shots, "web-page-refused-360-dark.png"), "wb") as f:
            f.write(d.get_screenshot_as_png())

        # Abroad: Ausland and a Land, searched on choosing; its screenshots.
        d.get(base + "/")
        choose_abroad(d)
        wait(d, lambda d: "destination=" + LAND in d.current_url and d.find_elements(By.ID, "tarife"),
             "die Suche nach der Wahl des Landes")
        abroad_rows = same_as_destination_query(d, base)
        states.append(axe(d, axe_source, "Ausland"))
        for width, dark in ((360, False), (1280, True)):
            viewport(d, width, 800, dark)
            no_sideways_scroll(d, width)
            name = "web-page-ausland-%d%s.png" % (width, "-dark" if dark else "")
            with open(os.path.join(a.shots, name), "wb") as f:
                f.write(d.get_screenshot_as_png())
        viewport(d, 1280, 800, False)

        # Hostile names: text on the page, no script run, no element made of them.
        d.get(hostile + "/?target=1&hour=%s&day=%s" % (HOUR, DAY))
        names = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#tarife .name")]
        check(HOSTILE_NAME in names, "der feindliche Name steht nicht als Text in der Tabelle: %s" % names)
        remarks = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#tarife .hinweis")]
        check(HOSTILE_REMARK in remarks, "der feindliche Hinweis steht nicht als Text in der Tabelle")
        check(d.execute_script("return window.k === undefined"), "ein Name aus den Daten lief als Skript")
        check(not d.find_elements(By.CSS_SELECTOR, "#ergebnis script, #ergebnis img, #ergebnis b"),
              "ein Name aus den Daten wurde zum Element")
        d.quit()
        drivers.remove(d)

        # Script off: the plain form.
        d = browser(work, False)
        drivers.append(d)
        d.get(base + "/")
        fill(d, NUMBER)
        plain_ms = submit(d)
        plain_rows = same_as_query(d, base)
        check(not d.find_element(By.ID, "kopieren").is_displayed(), "ohne Skript zeigt sich der Kopierknopf")
        d.get(base + "/")
        choose_abroad(d)
        submit(d)
        check(same_as_destination_query(d, base) == abroad_rows, "ohne Skript andere Tarife im Ausland")

        print("Browser-Test: %d Tarife wie /query, Ziffern wie /dial, mit und ohne Skript; Ausland mit Land "
              "(%d Tarife wie /query?destination=%s, mit und ohne Skript); abgelehnte Nummer mit 400 und ihrer "
              "Zeile; feindliche Namen als Text" % (plain_rows, abroad_rows, LAND))
        print("axe-core %s: 0 Verstöße (%s)" % (
            json.load(open(os.path.join(os.path.dirname(a.axe), "package.json")))["version"], ", ".join(states)))
        print("Vom Absenden bis zur geladenen Tabelle (Chromium, loopback): %.0f ms mit Skript, %.0f ms ohne"
              % (submitted_ms, plain_ms))
        print("Bildschirmfotos in %s; %.0f s" % (a.shots, time.monotonic() - started))
        assert rows == plain_rows
    except Failure as e:
        print("FEHLER: Browser-Test: %s" % e, file=sys.stderr)
        return 1
    finally:
        for d in drivers:
            d.quit()
        for p in servers:
            p.terminate()
            p.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
