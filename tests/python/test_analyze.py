"""corvane.analyze: the same analysis, saves and table as corvane-batch,
corvane-batch's options by name, failures and interrupts as exceptions."""

import math
import os
import signal
import threading

import numpy as np
import pandas as pd
import pytest

import corvane
from conftest import (assert_value_matches_csv, copy_plate, make_plate, progress_of_another_thread, read_csv_text,
                      run_batch)

# Option sets as a user gives them, each against corvane-batch's command line.
OPTION_SETS = [
    ({}, []),
    ({"average": "900 ms", "qt_method": "peak-fit"}, ["--average", "900 ms", "--qt-method", "peak-fit"]),
    ({"auto_factor": -8, "auto_time": "1 s", "pre_peak": "40 ms", "jobs": 2},
     ["--auto-factor", "-8", "--auto-time", "1 s", "--pre-peak", "40 ms", "--jobs", "2"]),
    ({"threshold": "-60 uV", "rise_max": "700 \u00b5s", "qt_method": "slope-runs"},
     ["--threshold", "-60 uV", "--rise-max", "700 \u00b5s", "--qt-method", "slope-runs"]),
]


@pytest.fixture(scope="module")
def plates(tmp_path_factory):
    """Three generated plates: regular wells, every T-wave shape with an
    irregular and a quiescent well, and hum with 12-bit samples."""
    folder = tmp_path_factory.mktemp("plates")
    return [
        make_plate(folder, "regular", seed=11, wells=4, doses="0pM 1nM 10nM", time="5"),
        make_plate(folder, "mixed", seed=12, wells=6, doses="0pM 10nM 100nM", time="5",
                   extra=("--twave", "mixed", "--irregular", "1", "--quiescent", "1")),
        make_plate(folder, "hum", seed=13, wells=3, doses="0pM 100nM", time="4",
                   extra=("--hum", "50", "--bits", "12")),
    ]


@pytest.mark.parametrize("options,command_line", OPTION_SETS)
def test_the_table_and_the_saves_equal_corvane_batch(plates, tmp_path, monkeypatch, options, command_line):
    # The same plates twice: corvane-batch analyses one copy, Python the other,
    # each from its own folder so that the file column reads the same.
    batch_dir, python_dir = tmp_path / "batch", tmp_path / "python"
    names = [copy_plate(p, batch_dir).name for p in plates]
    for p in plates:
        copy_plate(p, python_dir)
    done = run_batch(*command_line, "--csv", "batch.csv", *names, cwd=batch_dir)
    assert done.returncode == 0, done.stderr

    monkeypatch.chdir(python_dir)
    table = corvane.analyze(names, csv="python.csv", **options)

    # The CSV that analyze writes is corvane-batch's, byte for byte; so are
    # the saved results documents.
    assert (python_dir / "python.csv").read_bytes() == (batch_dir / "batch.csv").read_bytes()
    for name in names:
        pvr = name.replace(".pvd", ".pvr")
        assert (python_dir / pvr).read_bytes() == (batch_dir / pvr).read_bytes()
        assert (python_dir / name.replace(".pvd", "_old0001.pvr")).exists()

    # The DataFrame: the CSV's columns, typed, each value what the CSV shows.
    rows = read_csv_text(batch_dir / "batch.csv")
    assert list(table.columns) == list(rows[0].keys()) == corvane.columns()
    assert len(table) == len(rows)
    assert table["well_id"].dtype == np.int64 and table["dose_pM"].dtype == np.int64
    assert table["analysed"].dtype == bool and table["qt_ms"].dtype == np.float64
    for i, row in enumerate(rows):
        for column, text in row.items():
            assert_value_matches_csv(table[column].iloc[i], text, f"row {i} {column}")


def test_the_dataframe_reads_as_pandas_reads_the_csv(plates, tmp_path, monkeypatch):
    for p in plates:
        copy_plate(p, tmp_path)
    monkeypatch.chdir(tmp_path)
    table = corvane.analyze([p.name for p in plates], csv="t.csv", average="900 ms")
    read = pd.read_csv("t.csv")
    assert list(read.columns) == list(table.columns)
    for column in read.columns:
        if read[column].dtype == np.float64 and table[column].dtype == np.float64:
            # The CSV rounds; the DataFrame keeps the full values.
            assert np.allclose(read[column], table[column], rtol=0, atol=0.0051, equal_nan=True), column
        else:
            assert [None if isinstance(v, float) and math.isnan(v) else v for v in read[column]] == \
                [None if v is None or (isinstance(v, float) and math.isnan(v)) else v for v in table[column]], column


def test_plate_analyze_shows_the_new_results(plates, tmp_path):
    path = copy_plate(plates[0], tmp_path)
    with corvane.open(path) as plate:
        assert plate.results.wells == []  # generated plates come without results
        table = plate.analyze(average="600 ms")
        assert len(plate.results.average("A1", "1nM")) == 6000
        assert list(plate.table()["qt_ms"]) == pytest.approx(list(table["qt_ms"]), nan_ok=True)


OPTION_ERRORS = [
    # options, exception, message
    ({"bogus": 3}, TypeError, r"unknown option 'bogus' \(unknown option --bogus\)"),
    ({"report": "yes"}, TypeError, r"report is True or False, not 'yes'"),
    ({"csv": True}, TypeError, r"csv takes a value, not True"),
    ({"average": "long"}, ValueError, r"invalid value for --average: long"),
    ({"qt_method": "best"}, ValueError, r"invalid value for --qt-method: best \(slope-runs or peak-fit\)"),
    ({"threshold": "-60 uV", "auto_factor": -10}, ValueError, r"--threshold and --auto-factor exclude each other"),
    ({"help": True}, TypeError, r"takes no option 'help'"),
]


@pytest.mark.parametrize("options,exception,message", OPTION_ERRORS)
def test_wrong_options_raise_before_anything_is_analysed(plates, tmp_path, options, exception, message):
    path = copy_plate(plates[0], tmp_path)
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(exception, match=message):
        corvane.analyze(path, **options)
    assert sorted(os.listdir(tmp_path)) == before


def test_a_failed_file_raises_and_the_others_are_analysed_and_saved(plates, tmp_path):
    good = copy_plate(plates[0], tmp_path)
    broken = copy_plate(plates[1], tmp_path)
    broken.with_suffix(".pvs").unlink()
    with pytest.raises(corvane.AnalysisError) as caught:
        corvane.analyze([good, broken], csv=tmp_path / "t.csv")
    error = caught.value
    assert str(error) == f"{broken}: Could not open settings file: {broken.with_suffix('.pvs')}"
    assert error.failures == {str(broken): f"Could not open settings file: {broken.with_suffix('.pvs')}"}
    assert set(error.table["file"]) == {str(good)}
    assert (tmp_path / "mixed_old0001.pvr").exists() is False
    assert (tmp_path / "regular_old0001.pvr").exists()
    # The table of the files that were analysed is written, as corvane-batch writes it.
    assert len(read_csv_text(tmp_path / "t.csv")) == len(error.table)


def test_the_analysis_runs_without_the_interpreter_lock(plates, tmp_path):
    paths = [os.fsencode(copy_plate(p, tmp_path)) for p in plates]
    # One call into the library: the whole run.
    assert progress_of_another_thread(lambda: corvane._corvane.analyze([b"--jobs", b"1"], paths)) > 1000


def test_ctrl_c_stops_the_analysis_and_leaves_every_plate_whole(tmp_path):
    # Twelve plates (two compounds of twelve wells from each generated plate).
    for i in range(6):
        make_plate(tmp_path, f"p{i}", seed=i, wells=24, doses="0pM 1nM 10nM 100nM", time="10")
    paths = sorted(tmp_path.glob("*.pvd"))
    before = {p: p.with_suffix(".pvr").read_bytes() for p in paths}

    def interrupt_after_the_first_save():
        while not any(tmp_path.glob("*_old0001.pvr")):
            pass
        os.kill(os.getpid(), signal.SIGINT)

    ctrl_c = threading.Thread(target=interrupt_after_the_first_save)
    ctrl_c.start()
    with pytest.raises(KeyboardInterrupt):
        corvane.analyze(paths, jobs=1, csv=tmp_path / "t.csv", xlsx=tmp_path / "t.xlsx")
    ctrl_c.join()
    # No table or workbook of part of the run.
    assert not (tmp_path / "t.csv").exists() and not (tmp_path / "t.xlsx").exists()
    analysed = 0
    for p in paths:
        backup = p.with_name(p.stem + "_old0001.pvr")
        if backup.exists():
            # Saved before the interrupt: whole, with its backup.
            analysed += 1
            assert backup.read_bytes() == before[p]
            assert corvane.read_results(p.with_suffix(".pvr")).wells
        else:
            assert p.with_suffix(".pvr").read_bytes() == before[p]
    assert 1 <= analysed < len(paths)
    # Nothing half written is left beside the plates.
    assert [f.name for f in tmp_path.iterdir() if f.name.startswith(".")] == []
