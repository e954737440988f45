"""Corvane in Python: plates as numpy arrays, the analysis of corvane-batch,
its table as a pandas DataFrame.

    import corvane
    plate = corvane.open("plate.pvd")
    volts = plate.signal("A1", "0pM")          # float64 numpy array, volts
    seconds = plate.times("A1", "0pM")
    table = corvane.analyze(["plate.pvd"], qt_method="peak-fit", average="900 ms")

The analysis is corvane-batch's own (the same code, the same saves with
numbered backups, the same table); it runs without holding the interpreter's
lock. Failures raise corvane.Error (or its subclass AnalysisError) with the
library's message.
"""

from __future__ import annotations

import os
from collections import namedtuple
from typing import Iterator, Sequence, Union

import numpy as np
import pandas as pd

from . import _corvane
from ._corvane import Error

Error.__module__ = __name__

__all__ = [
    "Error",
    "AnalysisError",
    "Plate",
    "Results",
    "Recording",
    "open",
    "analyze",
    "read_results",
    "columns",
]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Well = Union[str, int]
Dose = Union[str, int]

Recording = namedtuple("Recording", "well dose times signal")
Recording.__doc__ = "One well's recording at one dose: labels, times in seconds, volts."


class AnalysisError(Error):
    """One or more files of an analysis failed (the others were analysed and
    saved): `failures` maps each failed file to its cause, `table` holds the
    rows of the files that were analysed."""

    def __init__(self, message: str, failures: dict, table: pd.DataFrame):
        super().__init__(message)
        self.failures = failures
        self.table = table


def _path(path: PathLike) -> bytes:
    # Paths go to the libraries as the file system names them.
    return os.fsencode(path)


def columns() -> list[str]:
    """The names of the table's columns, as `corvane-batch --csv` writes them."""
    return list(_corvane.columns())


def _frame(table: dict) -> pd.DataFrame:
    return pd.DataFrame(table, columns=columns())


class Results:
    """Stored results (a .pvr document): per well and dose the averaged field
    potential, its times and the beat times. Wells are labels ("A1") or well
    IDs, doses texts ("10nM") or recording numbers (0, 1, ...)."""

    def __init__(self, results: _corvane.Results, doses: Sequence[str] | None = None):
        self._results = results
        self._doses = list(doses) if doses is not None else None

    @property
    def doses(self) -> list[str]:
        """The dose of every recording, as text."""
        if self._doses is not None:
            return list(self._doses)
        return [_corvane.dose_text(self._results.dose(r)) for r in range(self._results.recordings)]

    @property
    def wells(self) -> list[str]:
        """The labels of the wells with results, in the order of the first recording's."""
        labels = []
        for r in range(self._results.recordings):
            for well in self._results.well_ids(r):
                label = self._results.label(r, well)
                if label not in labels:
                    labels.append(label)
        return labels

    def _key(self, well: Well, dose: Dose) -> tuple[int, int]:
        recording = dose if isinstance(dose, int) else _index(self.doses, dose, "dose")
        if isinstance(well, int):
            return recording, well
        for well_id in self._results.well_ids(recording):
            if self._results.label(recording, well_id) == well:
                return recording, well_id
        raise KeyError(f"The results hold no well {well} at {dose}")

    def average(self, well: Well, dose: Dose) -> np.ndarray:
        """The averaged field potential in volts (read-only; empty without an average)."""
        return self._results.average(*self._key(well, dose))

    def average_times(self, well: Well, dose: Dose) -> np.ndarray:
        """The time of each sample of the average from the Na peak, in seconds."""
        return self._results.average_times(*self._key(well, dose))

    def beat_times(self, well: Well, dose: Dose) -> np.ndarray:
        """The times of the detected Na peaks, in seconds from the recording's start."""
        return self._results.beat_times(*self._key(well, dose))

    def averaged_beats(self, well: Well, dose: Dose) -> int:
        """How many beats the average holds (0: none)."""
        return self._results.average_count(*self._key(well, dose))

    def write(self, path: PathLike) -> None:
        """Writes the results document to `path`, whole or not at all (an
        existing file stays as it was when the write fails)."""
        self._results.write(_path(path))


def read_results(path: PathLike) -> Results:
    """Reads a results document (.pvr)."""
    return Results(_corvane.read_results(_path(path)))


def _index(texts: Sequence[str], text: str, what: str) -> int:
    try:
        return list(texts).index(text)
    except ValueError:
        raise KeyError(f"no {what} {text}; there are {', '.join(texts)}") from None


class Plate:
    """A plate: its raw data file (.pvd) with the settings (.pvs) and results
    (.pvr) beside it, opened as the program opens them. Wells are labels
    ("A1") or well IDs; doses texts ("10nM") or recording numbers (0, 1, ...).
    Recordings are read from the file when asked for, never all at once."""

    def __init__(self, path: PathLike):
        self._plate = _corvane.Plate(_path(path))

    def __enter__(self) -> "Plate":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<corvane.Plate {self.path!r}: {len(self.wells)} wells, {len(self.doses)} doses>"

    def close(self) -> None:
        """Closes the raw data file."""
        self._plate.close()

    @property
    def path(self) -> str:
        return self._plate.path

    @property
    def compound(self) -> str:
        return self._plate.compound

    @property
    def doses(self) -> list[str]:
        """The dose of every recording, as text ("0pM", "10nM", "1\u00b5M")."""
        return list(self._plate.dose_texts)

    @property
    def doses_pM(self) -> list[int]:
        """The dose of every recording in picomolar."""
        return list(self._plate.doses)

    @property
    def wells(self) -> list[str]:
        """The labels of the recorded wells, in file order."""
        return list(self._plate.well_labels)

    @property
    def well_ids(self) -> list[int]:
        return list(self._plate.well_ids)

    @property
    def sampling_interval(self) -> float:
        """Seconds between two samples."""
        return self._plate.tick_us / 1e6

    @property
    def volts_per_step(self) -> float:
        """Volts of a sample = (raw value - ad_zero) * volts_per_step."""
        return self._plate.volt_per_ad_step

    @property
    def ad_zero(self) -> int:
        return self._plate.ad_zero

    def _recording(self, dose: Dose) -> int:
        return dose if isinstance(dose, int) else _index(self.doses, dose, "dose")

    def _well(self, well: Well) -> int:
        if isinstance(well, int):
            return well
        return self.well_ids[_index(self.wells, well, "well")]

    def signal(self, well: Well, dose: Dose) -> np.ndarray:
        """The well's recording at the dose in volts (float64)."""
        return self._plate.signal(self._recording(dose), self._well(well))[1]

    def times(self, well: Well, dose: Dose) -> np.ndarray:
        """The time of each sample of signal() in seconds from the recording's start."""
        return self._plate.signal(self._recording(dose), self._well(well))[0]

    def raw(self, well: Well, dose: Dose) -> np.ndarray:
        """The samples as the file stores them (uint16)."""
        return self._plate.raw(self._recording(dose), self._well(well))[1]

    def recordings(self, raw: bool = False) -> Iterator[Recording]:
        """Every well's recording, dose after dose: one pass over the file and
        one dose in memory at a time; the samples in volts, or as stored with
        `raw`."""
        labels = dict(zip(self.well_ids, self.wells))
        read = self._plate.dose_raw if raw else self._plate.dose_signals
        for recording, dose in enumerate(self.doses):
            for well, (times, samples) in read(recording).items():
                yield Recording(labels.get(well, str(well)), dose, times, samples)

    @property
    def results(self) -> Results:
        """The results as they were stored when the plate was opened."""
        return Results(self._plate.results(), self.doses)

    def table(self) -> pd.DataFrame:
        """The table of every well and dose of the stored results: the columns
        of `corvane-batch --csv`."""
        return _frame(self._plate.table())

    def write_xlsx(self, path: PathLike) -> None:
        """Writes the .xlsx workbook of the stored results, as the desktop
        program exports it: the sheets of `corvane-batch --xlsx` for this plate."""
        self._plate.write_xlsx(_path(path))

    def save(self) -> None:
        """Writes the stored results and settings back beside the raw data
        file as the program saves: the previous documents kept as numbered
        backups, the new ones whole or not at all."""
        self._plate.save()

    def analyze(self, **options) -> pd.DataFrame:
        """Analyses this plate (see corvane.analyze) and shows its new results."""
        path = self.path
        self.close()  # the analysis saves the plate's documents
        try:
            return analyze([path], **options)
        finally:
            self._plate = _corvane.Plate(_path(path))


def open(path: PathLike) -> Plate:  # noqa: A001 - the package's entry point
    """Opens a plate: the raw data file with its settings and results."""
    return Plate(path)


def _arguments(options: dict) -> list[bytes]:
    args: list[bytes] = []
    for name, value in options.items():
        option = "--" + name.replace("_", "-")
        try:
            takes_value = _corvane.option_takes_value(os.fsencode(option))
        except ValueError as e:
            raise TypeError(f"analyze() got an unknown option {name!r} ({e})") from None
        if option in ("--help", "--version"):
            raise TypeError(f"analyze() takes no option {name!r}")
        if not takes_value:
            if not isinstance(value, bool):
                raise TypeError(f"analyze(): {name} is True or False, not {value!r}")
            if value:
                args.append(os.fsencode(option))
        elif value is not None:
            if isinstance(value, bool):
                raise TypeError(f"analyze(): {name} takes a value, not {value!r}")
            # Texts and paths as the file system takes them, numbers as written.
            text = os.fsencode(value) if isinstance(value, (str, bytes, os.PathLike)) else str(value).encode()
            args += [os.fsencode(option), text]
    return args


def analyze(paths: PathLike | Sequence[PathLike], **options) -> pd.DataFrame:
    """Analyses raw data files as corvane-batch does, with the same code:
    detects the Na peaks, averages, measures, normalises to the first dose and
    saves each file's results beside it (the previous ones kept as numbered
    backups). Returns the table of every well and dose, with the columns of
    `corvane-batch --csv`.

    Options are corvane-batch's, with "_" for "-": qt_method="peak-fit",
    average="900 ms", threshold="-60 uV", auto_factor=-10, jobs=2,
    csv="table.csv", xlsx="run.xlsx", excel_dir="...", report=True ... Values
    not given come from each file's settings.

    Raises AnalysisError when a file failed (the others are analysed and
    saved; the exception carries their table), KeyboardInterrupt on Ctrl-C
    (files in progress are left as they were), TypeError or ValueError for a
    wrong option.
    """
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    files = [_path(p) for p in paths]
    if not files:
        raise ValueError("analyze() needs at least one raw data file")
    result = _corvane.analyze(_arguments(options), files)
    table = _frame(result["table"])
    failures = {path: text for path, text in result["failures"]}
    problems = [f"{path}: {text}" for path, text in failures.items()]
    if result["tables_error"]:
        problems.append(result["tables_error"])
    if problems:
        raise AnalysisError("; ".join(problems), failures, table)
    return table
