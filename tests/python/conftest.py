"""What the Python package's tests share: the programs of the build (named by
ctest in the environment), generated plates and the tables they produce."""

import csv
import io
import json
import math
import os
import shutil
import subprocess
from pathlib import Path

import pytest

BATCH = os.environ["CORVANE_BATCH"]
PVSYNTH = os.environ["CORVANE_PVSYNTH"]
DUMP_RECORDING = os.environ["CORVANE_DUMP_RECORDING"]


def make_plate(folder: Path, name: str, seed: int = 3, wells: int = 3, doses: str = "0pM 1nM 10nM",
               time: str = "5", extra: tuple = ()) -> Path:
    """A generated plate NAME.pvd/.pvs/.pvr/.truth.json in `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run([PVSYNTH, "--out", str(folder), "--name", name, "--seed", str(seed), "--wells", str(wells),
                    "--doses", doses, "--time", time, *extra], check=True, stdout=subprocess.DEVNULL)
    return folder / f"{name}.pvd"


def truth(plate: Path) -> dict:
    return json.loads(plate.with_suffix(".truth.json").read_text())


def copy_plate(plate: Path, folder: Path) -> Path:
    """The plate's three documents copied into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    for suffix in (".pvd", ".pvs", ".pvr"):
        shutil.copy2(plate.with_suffix(suffix), folder / plate.with_suffix(suffix).name)
    return folder / plate.name


def run_batch(*args, cwd=None) -> subprocess.CompletedProcess:
    return subprocess.run([BATCH, "--quiet", *map(str, args)], cwd=cwd, capture_output=True, text=True)


def read_csv_text(path: Path) -> list[dict]:
    """The CSV table's fields as texts, by column name."""
    return list(csv.DictReader(io.StringIO(path.read_text(encoding="utf-8"))))


def decimals(text: str) -> int:
    return len(text.split(".")[1]) if "." in text else 0


def assert_value_matches_csv(value, text: str, where: str):
    """A typed value (DataFrame or workbook cell) against the CSV field that
    shows it: missing where the field is empty, else the same integer, truth
    value or text, or a number that the field shows rounded."""
    if text == "":
        assert value is None or (isinstance(value, float) and math.isnan(value)), f"{where}: {value!r} for ''"
    elif text in ("true", "false"):
        assert value is (text == "true") or value == (text == "true"), f"{where}: {value!r} for {text}"
        assert isinstance(value, bool) or type(value).__name__ == "bool_", f"{where}: {type(value)}"
    elif isinstance(value, str):
        assert value == text, where
    else:
        number = float(text)
        assert isinstance(value, (int, float)) or hasattr(value, "dtype"), f"{where}: {type(value)}"
        if "." not in text:
            assert value == int(text), f"{where}: {value!r} for {text}"
        else:
            # The CSV shows the value rounded to its decimals.
            assert abs(value - number) <= 0.5 * 10 ** -decimals(text) + 1e-9 * abs(number), \
                f"{where}: {value!r} for {text}"


def progress_of_another_thread(call) -> int:
    """How far another Python thread counts while call() runs: nothing at all
    when the call holds the interpreter's lock throughout."""
    import threading

    counter = 0
    running = threading.Event()
    done = threading.Event()

    def count():
        nonlocal counter
        running.set()
        while not done.is_set():
            counter += 1

    thread = threading.Thread(target=count)
    thread.start()
    running.wait()
    before = counter
    call()
    during = counter - before
    done.set()
    thread.join()
    return during


@pytest.fixture
def folder(tmp_path) -> Path:
    return tmp_path
