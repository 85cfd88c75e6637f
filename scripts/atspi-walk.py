# SPDX-License-Identifier: GPL-3.0-or-later
# The walk of scripts/atspi-walk, run inside its session bus: starts the program, finds it on the
# accessibility bus, enters a number abroad, opens its windows by the buttons' own actions and
# prints their trees, and reads every table through its table interface as a reader's table
# commands do. With a tel: link, instead: starts the program, hands the link over from a second
# start (the program itself, or xdg-open as a browser does) and reads the "Rufnummer" field of the
# running window.
import subprocess
import sys
import time

import pyatspi

INTERACTIVE = {
    "push button", "check box", "radio button", "combo box", "link", "table", "table row",
    "table column header", "list", "list item", "text", "image", "document frame", "panel",
    "frame", "dialog",
}
# Shown by the program but outside the grids: nothing of the hidden columns may appear.
RADIO_TEXTS = {"Software beenden", "bei jeder Online-Verbindung prüfen", "nur einmal pro Tag prüfen"}
HIDDEN_HEADERS = {"Einwahl", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}


def find_app(name, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name and name in app.name.lower():
                return app
        time.sleep(0.5)
    raise SystemExit("atspi-walk: das Programm erscheint nicht auf dem Accessibility-Bus")


def walk(node, depth, out, faults):
    try:
        role = node.getRoleName()
        name = node.name or ""
        state = node.getState()
        desc = node.description or ""
    except Exception:
        return
    if not state.contains(pyatspi.STATE_SHOWING) and depth > 0:
        return
    actions = []
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    line = "%s%s '%s'" % ("  " * depth, role, name)
    if desc:
        line += " (" + desc + ")"
    if actions:
        line += " [" + ", ".join(actions) + "]"
    out.append(line)
    named_panel = role in ("panel", "filler") and not state.contains(pyatspi.STATE_FOCUSABLE)
    if role in INTERACTIVE and not name.strip() and not named_panel:
        faults.append("ohne Namen: " + line.strip())
    if role == "filler" and depth == 1:
        faults.append("Fenster mit falscher Rolle: " + line.strip())
    if role == "table column header" and name in HIDDEN_HEADERS:
        faults.append("verborgene Spalte sichtbar: " + line.strip())
    if role == "label" and ("@" in name or name.startswith("www.")):
        faults.append("Link als Beschriftung: " + line.strip())
    if role == "check box" and name in RADIO_TEXTS:
        faults.append("Optionsfeld als Kontrollkästchen: " + line.strip())
    if role == "table":
        read_table(node, depth, out, faults)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out, faults)


def read_table(node, depth, out, faults):
    """A reader's table commands: the size, and a cell of the first row with its column header."""
    line = "%s= Tabelle '%s'" % ("  " * depth, node.name or "")
    try:
        table = node.queryTable()
    except NotImplementedError:
        faults.append("Tabelle ohne Tabellen-Schnittstelle: " + line.strip())
        out.append(line + ": keine Tabellen-Schnittstelle")
        return
    rows, columns = table.nRows, table.nColumns
    line += ": %d Zeilen, %d Spalten" % (rows, columns)
    if rows > 0 and columns > 0:
        column = 1 if columns > 1 else 0
        cell = table.getAccessibleAt(0, column)
        header = table.getColumnHeader(column)
        # Without a header row shown, the column's description names it.
        header_name = header.name if header is not None else table.getColumnDescription(column)
        if cell is None or not (cell.name or "").strip():
            faults.append("Tabellenzelle (0, %d) ohne Inhalt: %s" % (column, line.strip()))
        elif not (header_name or "").strip():
            faults.append("Tabellenzelle (0, %d) ohne Spaltenkopf: %s" % (column, line.strip()))
        elif header_name in HIDDEN_HEADERS:
            faults.append("verborgene Spalte in der Tabelle: " + line.strip())
        else:
            line += "; Zelle (0, %d) '%s' unter '%s'" % (column, cell.name, header_name)
    out.append(line)


def find(node, role, name):
    if node is None:
        return None
    try:
        if node.getRoleName() == role and node.name == name:
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), role, name)
            if hit is not None:
                return hit
    except Exception:
        return None
    return None


def press(app, name):
    for i in range(app.childCount):
        button = find(app.getChildAtIndex(i), "push button", name)
        if button is not None:
            action = button.queryAction()
            try:
                action.doAction(0)
            except Exception:
                pass  # a modal dialog answers only when it closes
            time.sleep(1.5)
            return True
    return False


def text_field(app, name):
    """The text field of that name in any of the program's windows, or None."""
    for i in range(app.childCount):
        field = find(app.getChildAtIndex(i), "text", name)
        if field is not None:
            return field
    return None


def type_number(app, text):
    """Puts a number into "Rufnummer" as a reader's text entry does; True when the field is there."""
    field = text_field(app, "Rufnummer")
    if field is None:
        return False
    field.queryEditableText().setTextContents(text)
    time.sleep(1.5)
    return True


def field_text(app, name):
    field = text_field(app, name)
    return None if field is None else field.queryText().getText(0, -1)


def hand_over(app, program, link, opener):
    """A second start with the link ends, and the running window's number field holds the link."""
    end = time.time() + 30
    # The running copy takes a number once it has finished starting (its caption has the data date).
    while not any("mit Tarifen vom " in (app.getChildAtIndex(i).name or "") for i in range(app.childCount)):
        if time.time() > end:
            raise SystemExit("atspi-walk: das Fenster wird nicht fertig")
        time.sleep(0.3)
    command = [opener, link] if opener else [program, link]
    try:
        second = subprocess.run(command, timeout=30, capture_output=True, text=True)
    except subprocess.TimeoutExpired:
        print("FEHLER: %s endet nicht" % " ".join(command), file=sys.stderr)
        return 1
    if second.returncode != 0:
        print("FEHLER: %s endet mit %d: %s" % (" ".join(command), second.returncode, second.stderr.strip()),
              file=sys.stderr)
        return 1
    text = None
    while time.time() < end:
        text = field_text(app, "Rufnummer")
        if text == link:
            print("atspi-walk: %s hat geendet; das Feld Rufnummer des laufenden Fensters zeigt '%s'"
                  % (" ".join(command), text))
            return 0
        time.sleep(0.3)
    print("FEHLER: das Feld Rufnummer zeigt '%s' statt '%s'" % (text, link), file=sys.stderr)
    return 1


def main():
    # The program's own lines on standard error: a clean start prints none but Qt's warnings.
    errors = open(sys.argv[2], "w") if len(sys.argv) > 2 else None
    program = subprocess.Popen([sys.argv[1]], stderr=errors)
    try:
        if len(sys.argv) > 3:
            app = find_app("kalvento")
            pyatspi.setTimeout(2000, 2000)
            return hand_over(app, sys.argv[1], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
        app = find_app("kalvento")
        time.sleep(2)
        pyatspi.setTimeout(2000, 2000)
        # A number abroad: the target "Ausland" with its "Land" selector, walked with the rest.
        typed = type_number(app, "+90 532 123 45 67")
        press(app, "EINSTELLUNGEN")
        press(app, "RUND-UM-DIE-UHR TABELLE")
        press(app, "INFO")
        out, faults = [], []
        walk(app, 0, out, faults)
        print("\n".join(out))
        if not typed or not any(line.strip().startswith("combo box 'Land'") for line in out):
            faults.append("keine Land-Auswahl nach einer Rufnummer im Ausland")
        windows = app.childCount
        print("atspi-walk: %d Fenster, %d Objekte, %d Fehler" % (windows, len(out), len(faults)))
        for fault in faults:
            print("FEHLER: " + fault, file=sys.stderr)
        return 1 if faults or windows < 4 else 0
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()


sys.exit(main())
