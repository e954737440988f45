"""corvane-batch --xlsx: the workbook read back cell by cell with openpyxl and
pandas against the CSV table, the printed summary and the stored averages."""

import re

import numpy as np
import openpyxl
import xlrd
import pandas as pd
import pytest

import corvane
from conftest import assert_value_matches_csv, make_plate, read_csv_text, run_batch


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    """Two plates (one with a compound named with a micro sign and wells
    without QT) analysed with --xlsx and --csv in one run."""
    folder = tmp_path_factory.mktemp("xlsx")
    plates = [
        make_plate(folder, "one", seed=4, wells=3, doses="0pM 1nM 10nM", time="5"),
        make_plate(folder, "two", seed=6, wells=4, doses="0pM 100nM", time="4",
                   extra=("--compound", "\u00b5-Conotoxin, \"GIIIA\"", "--twave", "none", "--quiescent", "1")),
    ]
    (folder / "xls").mkdir()
    done = run_batch("--average", "900 ms", "--csv", folder / "t.csv", "--xlsx", folder / "t.xlsx",
                     "--excel-dir", folder / "xls", *plates)
    assert done.returncode == 0, done.stderr
    assert f"workbook of every file: {folder / 't.xlsx'}" in done.stdout
    return folder, plates, done.stdout


def test_the_table_sheet_holds_every_cell_of_the_csv_typed(run):
    folder, plates, _ = run
    rows = read_csv_text(folder / "t.csv")
    book = openpyxl.load_workbook(folder / "t.xlsx", read_only=False)
    sheet = book["Table"]
    header = [c.value for c in sheet[1]]
    assert header == list(rows[0].keys()) == corvane.columns()
    assert sheet.freeze_panes == "A2"
    assert sheet.auto_filter.ref == f"A1:{openpyxl.utils.get_column_letter(len(header))}{len(rows) + 1}"
    assert all(c.font.b for c in sheet[1])
    assert sheet.max_row == len(rows) + 1
    for r, row in enumerate(rows, start=2):
        for c, (column, text) in enumerate(row.items(), start=1):
            cell = sheet.cell(r, c)
            assert_value_matches_csv(cell.value, text, f"{cell.coordinate} {column}")
            if text not in ("", "true", "false") and re.fullmatch(r"-?\d+\.(\d+)", text):
                # Shown with the CSV's decimals; the cell keeps the full value.
                assert cell.number_format == "0." + "0" * len(text.split(".")[1]), cell.coordinate
    # The compound's micro sign and quotes as Unicode text, not as bytes.
    assert "\u00b5-Conotoxin, \"GIIIA\"" in {c.value for c in sheet["B"]}

    frame = pd.read_excel(folder / "t.xlsx", sheet_name="Table")
    assert list(frame.columns) == corvane.columns()
    assert frame["analysed"].dtype == bool and frame["well_id"].dtype == np.int64
    assert frame["qt_ms"].dtype == np.float64 and frame["qt_ms"].isna().any()


def test_the_summary_sheet_holds_the_printed_summary(run):
    folder, plates, printed = run
    sheet = openpyxl.load_workbook(folder / "t.xlsx")["Summary"]
    header = [c.value for c in sheet[1]]
    rows = [dict(zip(header, (c.value for c in row))) for row in sheet.iter_rows(min_row=2)]
    assert [r["dose"] for r in rows] == ["0pM", "1nM", "10nM", "0pM", "100nM"]
    assert [r["file"] for r in rows] == [str(plates[0])] * 3 + [str(plates[1])] * 2
    assert sheet.freeze_panes == "A2"
    # Each printed line "dose  mean ± SD (n) ..." of each file against the sheet's numbers.
    lines, current = {}, None
    for line in printed.splitlines():
        if re.search(r": \d+ wells, \d+ doses$", line):
            current = line.split(":")[0]
        elif current and line.startswith("  ") and not line.strip().startswith(("Dose", "results")):
            lines[(current, line.split()[0])] = line
    for r in rows:
        values = re.findall(r"(-?\d+\.\d) \u00b1 (-?\d+\.\d) \((\d+)\)", lines[(r["file"], r["dose"])])
        for (mean, sd, n), name in zip(values, ("na_amplitude_pct", "na_slope_pct", "qt_pct")):
            assert r[f"{name}_mean"] == pytest.approx(float(mean), abs=0.05)
            assert r[f"{name}_sd"] == pytest.approx(float(sd), abs=0.05)
            assert r[f"{name}_n"] == int(n)
    two_control = rows[3]
    # The plate without T waves has no QT: empty cells, not zeros.
    assert two_control["qt_pct_mean"] is None and two_control["qt_ms_mean"] is None
    assert two_control["rr_s_mean"] > 0 and two_control["rr_s_n"] == 3


def test_each_well_sheet_holds_its_averages(run):
    folder, plates, _ = run
    book = openpyxl.load_workbook(folder / "t.xlsx", read_only=True)
    # The quiescent well "two A4" has no average, hence no sheet.
    assert book.sheetnames == ["Summary", "Table", "one A1", "one A2", "one A3", "two A1", "two A2", "two A3"]
    for plate in plates:
        with corvane.open(plate) as p:
            results = p.results
            for well in results.wells:
                if all(results.averaged_beats(well, dose) == 0 for dose in p.doses):
                    assert f"{plate.stem} {well}" not in book.sheetnames
                    continue
                frame = pd.read_excel(folder / "t.xlsx", sheet_name=f"{plate.stem} {well}")
                assert list(frame.columns) == ["time_ms"] + [f"fp_uV_{d}" for d in p.doses]
                # The same averages as the run's .xls workbook of the well, read by xlrd.
                xls = xlrd.open_workbook(folder / "xls" / f"{plate.stem}-{well}.xls").sheet_by_name("Averages")
                for d, dose in enumerate(p.doses):
                    column = frame[f"fp_uV_{dose}"]
                    if results.averaged_beats(well, dose) == 0:
                        assert column.isna().all()
                        continue
                    np.testing.assert_allclose(column, xls.col_values(d + 1, 1), rtol=1e-15)
                    # The saved results keep six digits of the same values.
                    np.testing.assert_allclose(column, results.average(well, dose) * 1e6, rtol=5e-6)
                    np.testing.assert_allclose(frame["time_ms"], results.average_times(well, dose) * 1e3,
                                               rtol=0, atol=1e-9)


def test_a_workbook_that_cannot_be_written_fails_the_run_and_leaves_nothing(tmp_path):
    plate = make_plate(tmp_path, "w", wells=2, doses="0pM 1nM", time="3")
    (tmp_path / "taken.xlsx").mkdir()
    done = run_batch("--xlsx", tmp_path / "taken.xlsx", plate)
    assert done.returncode == 1
    assert f"Could not write {tmp_path / 'taken.xlsx'}: not a regular file" in done.stderr
    # The plate itself was analysed and saved.
    assert (tmp_path / "w_old0001.pvr").exists()
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".")) == []

    missing = tmp_path / "no" / "such" / "folder" / "t.xlsx"
    done = run_batch("--xlsx", missing, plate)
    assert done.returncode == 1 and f"Could not write {missing}" in done.stderr


def test_a_plate_written_as_the_desktop_program_exports_it_has_the_runs_sheets(run, tmp_path):
    """Plate.write_xlsx (the desktop program's export) from the saved results:
    the same sheets and cells as the run's workbook, but for the six digits
    the results document keeps of each number."""
    folder, plates, _ = run
    with corvane.open(plates[0]) as plate:
        plate.write_xlsx(tmp_path / "one.xlsx")
    mine = openpyxl.load_workbook(tmp_path / "one.xlsx", read_only=True)
    runs = openpyxl.load_workbook(folder / "t.xlsx", read_only=True)
    assert mine.sheetnames == ["Summary", "Table", "A1", "A2", "A3"]
    for sheet, theirs, rows in [("Summary", "Summary", 4), ("Table", "Table", 10), ("A2", "one A2", 9001)]:
        a = list(mine[sheet].iter_rows(values_only=True))
        b = list(runs[theirs].iter_rows(values_only=True))[:rows]
        assert len(a) == rows
        for ra, rb in zip(a, b):
            assert len(ra) == len(rb)
            for va, vb in zip(ra, rb):
                if isinstance(vb, float) and not isinstance(va, bool):
                    assert va == pytest.approx(vb, rel=2e-5, abs=1e-6), (sheet, ra[:4])
                else:
                    assert va == vb, (sheet, ra[:4])
