#!/usr/bin/python3
"""Reads a run's workbook back with openpyxl, as an analyst's script or Excel would take it.

check_workbook.py FOLDER
    Holds agregace.xlsx in FOLDER against the tables beside it: each sheet (and its next sheets,
    "NAME pokračování 2", ...) is one table's records in order, field for field; a number is the
    number the table's text is, a date, time or date-time a date shown in a format that shows it
    as the table's text does, a text the table's text itself; the header row is frozen and
    filtered. A text the workbook holds only the beginning of, and fields past a sheet's last
    column, are counted as cut (kontrola.txt names them). Prints "workbook agrees: S sheets, F
    fields, K kinds (...), C cut" and exits 0, or prints the first difference and exits 1.

check_workbook.py --saved-again FOLDER
    The same of a workbook another program (LibreOffice) opened and saved again: its values
    only, each date in whatever format that program gave it, as the table's text shows it, each
    number to the 15 digits that program keeps.

check_workbook.py --rows PATH
    Prints each sheet of the workbook at PATH: "sheet NAME frozen=... filter=...", then a line a
    row, its cells apart by tabs, each its kind (n number, d date, s text as a Python literal, -
    none) and value.
"""
import csv
import datetime
import io
import os
import re
import sys

import openpyxl

COLUMNS = 16384  # a sheet's

EXCEL_ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")

FORMATS = {
    "yyyy-mm-dd": "%Y-%m-%d",
    "yyyy-mm-dd hh:mm:ss": "%Y-%m-%d %H:%M:%S",
    "hh:mm:ss": "%H:%M:%S",
}


def cell_kind_and_text(cell, field=None):
    """The cell's kind and the text it shows, as this check reads it; with the table's `field`,
    a date in any format as that text shows it."""
    value = cell.value
    if value is None:
        return "-", ""
    if isinstance(value, bool):
        return "n", "1" if value else "0"
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        shown = FORMATS.get(cell.number_format)
        if field is not None:
            shown = {10: "%Y-%m-%d", 19: "%Y-%m-%d %H:%M:%S", 8: "%H:%M:%S"}.get(len(field))
            if isinstance(value, datetime.datetime) and shown == "%H:%M:%S":
                value = value.time()
        if shown is None:
            raise ValueError(f"{cell.coordinate}: a date in format {cell.number_format!r}")
        return "d", value.strftime(shown)
    if isinstance(value, (int, float)):
        return "n", repr(value)
    # Excel's escapes (_x000D_ for a carriage return, _x005F_ for "_" before one), as Excel reads
    # them and openpyxl does not in inline strings.
    return "s", EXCEL_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)


def rows(path):
    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        print(f"sheet {sheet.title} frozen={sheet.freeze_panes} filter={sheet.auto_filter.ref}")
        for row in sheet.iter_rows():
            print("\t".join(k + ":" + (repr(t) if k == "s" else t)
                            for k, t in map(cell_kind_and_text, row)))


def table_rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(io.StringIO(f.read())))


def agrees(field, cell, where, saved_again):
    kind, shown = cell_kind_and_text(cell, field if saved_again else None)
    if kind == "-":
        ok = field == ""
    elif kind == "s":
        if saved_again:  # LibreOffice keeps a line break as a line feed alone
            shown, field = shown.replace("\r\n", "\n"), field.replace("\r\n", "\n")
        ok = shown == field
        if not ok and field.startswith(shown):
            return "cut"  # past what Excel or the workbook's bound holds, named in kontrola.txt
    elif kind == "d":
        ok = shown == field
    else:
        try:
            # A workbook another program saved again keeps 15 digits (LibreOffice's).
            ok = (float(field) == cell.value if not saved_again else
                  abs(float(field) - cell.value) <= 1e-14 * abs(float(field)))
        except ValueError:
            ok = False
    if not ok:
        raise SystemExit(f"{where}: the table holds {field!r}, the workbook {kind}:{shown!r}")
    return kind


def check(folder, saved_again=False):
    book = openpyxl.load_workbook(os.path.join(folder, "agregace.xlsx"))
    tables = sorted(name for name in os.listdir(folder) if name.endswith("-agregace.csv"))
    seen = {}  # table -> its rows, consumed as its sheets come
    kinds = set()
    fields = 0
    cuts = 0
    order = []
    for sheet in book.worksheets:
        match = re.fullmatch(r"(.+?)(?: \(\d+\))?(?: pokračování (\d+))?", sheet.title)
        key, continued = match.group(1), match.group(2)
        if continued is None:
            name = key + "-agregace.csv"
            if name not in tables or name in seen:
                raise SystemExit(f"sheet {sheet.title}: no table of its own ({name})")
            seen[name] = table_rows(os.path.join(folder, name))
            order.append(name)
        else:
            name = order[-1]
        records = seen[name]
        if not records and continued is None:
            continue  # an empty table (a group whose first form has no "data"): an empty sheet
        if not saved_again and sheet.freeze_panes != "A2":
            raise SystemExit(f"sheet {sheet.title}: header row not frozen ({sheet.freeze_panes})")
        if not saved_again and not sheet.auto_filter.ref:
            raise SystemExit(f"sheet {sheet.title}: no filter")
        # Every row the filter covers: a record of empty fields is a row without cells.
        last_row = (sheet.max_row if saved_again else
                    int(re.search(r"(\d+)$", sheet.auto_filter.ref).group(1)))
        sheet_rows = list(sheet.iter_rows(min_row=1, max_row=last_row))
        if continued is not None:
            # A next sheet begins with the header again.
            if [c.value for c in sheet_rows[0]] != [c.value for c in header_cells]:
                raise SystemExit(f"sheet {sheet.title}: not headed by its table's header")
            sheet_rows = sheet_rows[1:]
        else:
            header_cells = sheet_rows[0] if sheet_rows else []
        for n, row in enumerate(sheet_rows):
            if not records:
                raise SystemExit(f"sheet {sheet.title}: row {n + 1} past the table's records")
            record = records.pop(0)
            cells = list(row) + [None] * (len(record) - len(row))
            for i, field in enumerate(record):
                if i >= COLUMNS:
                    cuts += 1  # past a sheet's last column, named in kontrola.txt
                    break
                cell = cells[i]
                if cell is None:
                    if field != "":
                        raise SystemExit(f"sheet {sheet.title} row {n + 1}: field {i + 1} missing")
                    continue
                kind = agrees(field, cell, f"sheet {sheet.title} row {n + 1} field {i + 1}",
                              saved_again)
                if kind == "cut":
                    cuts += 1
                else:
                    kinds.add(kind)
                fields += 1
            for cell in cells[len(record):]:
                if cell is not None and cell.value is not None:
                    raise SystemExit(f"sheet {sheet.title} row {n + 1}: more cells than fields")
    for name in tables:
        if name not in seen:
            raise SystemExit(f"{name}: no sheet")
        left = seen[name]
        if saved_again:  # a program that saves again drops a sheet's last rows of no value
            left = [record for record in left if any(record)]
        if left:
            raise SystemExit(f"{name}: {len(left)} records not in the workbook")
    print(f"workbook agrees: {len(book.worksheets)} sheets, {fields} fields, "
          f"{len(kinds)} kinds ({''.join(sorted(kinds))}), {cuts} cut")


if __name__ == "__main__":
    if sys.argv[1] == "--rows":
        rows(sys.argv[2])
    elif sys.argv[1] == "--saved-again":
        check(sys.argv[2], saved_again=True)
    else:
        check(sys.argv[1])
