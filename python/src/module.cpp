// corvane._corvane: the C++ side of the Python package. The package's
// Python modules give it its interface; here the libraries are reached: the
// plate reader, the stored results and the batch run of corvane-batch.

#include <dlfcn.h>
#include <malloc.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "CBatchOptions.h"
#include "CBatchRun.h"
#include "CBatchWorkbook.h"
#include "CExcPvReader.h"
#include "CIResultsReader.h"
#include "CIResultsWriter.h"
#include "CPvExceptions.h"
#include "CPyPlate.h"
#include "CSafeFile.h"
#include "CodePage.h"
#include "PvGlobal.h"

namespace py = pybind11;

namespace {

PyObject* g_Error = nullptr; // corvane.Error

// The program's texts are Windows-1252; Python's are Unicode.
py::str Text(const std::string& win1252)
{
    return py::str(Win1252ToUtf8(win1252));
}

py::list Texts(const std::vector<std::string>& win1252)
{
    py::list texts;
    for (const std::string& text : win1252)
        texts.append(Text(text));
    return texts;
}

// A path as the file system names it, as os.fsdecode gives it.
py::str PathStr(const std::string& path)
{
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
    if (!text)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// A vector handed to numpy without a copy: the array owns it.
template <class T> py::array_t<T> ToArray(std::vector<T>&& values)
{
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
}

// A read-only view of memory that `owner` keeps alive.
template <class T> py::array_t<T> View(const std::vector<T>& values, py::handle owner)
{
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()), values.data(), owner);
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

// The table of every well and dose as columns, typed as the table's fields:
// integers, numbers (NaN where missing), booleans, texts (None where missing).
py::dict TableColumns(const std::vector<CWellDoseEndpoints>& rows)
{
    const std::vector<std::string> names = CEndpointTable::Columns();
    // A row with nothing in it still has every field's type.
    const std::vector<CTableField> kinds = CEndpointTable::Fields(CWellDoseEndpoints{});
    if (kinds.size() != names.size())
        throw std::logic_error("The table's header names " + std::to_string(names.size()) +
                               " columns, its rows " + std::to_string(kinds.size()));
    const auto n = static_cast<py::ssize_t>(rows.size());
    std::vector<py::object> columns;
    for (const CTableField& field : kinds) {
        switch (field.Kind) {
        case CTableField::FieldInteger:
            columns.push_back(py::array_t<int64_t>(n));
            break;
        case CTableField::FieldNumber:
            columns.push_back(py::array_t<double>(n));
            break;
        case CTableField::FieldBoolean:
            columns.push_back(py::array_t<bool>(n));
            break;
        case CTableField::FieldText:
        case CTableField::FieldPath:
            columns.push_back(py::list(n));
            break;
        }
    }
    for (py::ssize_t r = 0; r < n; ++r) {
        const std::vector<CTableField> fields = CEndpointTable::Fields(rows[static_cast<size_t>(r)]);
        for (size_t c = 0; c < fields.size() && c < kinds.size(); ++c) {
            const CTableField& f = fields[c];
            switch (kinds[c].Kind) {
            case CTableField::FieldInteger:
                columns[c].cast<py::array_t<int64_t>>().mutable_at(r) = f.Integer;
                break;
            case CTableField::FieldNumber:
                columns[c].cast<py::array_t<double>>().mutable_at(r) = f.Missing ? std::nan("") : f.Value;
                break;
            case CTableField::FieldBoolean:
                columns[c].cast<py::array_t<bool>>().mutable_at(r) = f.Integer != 0;
                break;
            case CTableField::FieldText:
                columns[c].cast<py::list>()[r] =
                    f.Missing ? py::object(py::none()) : py::object(py::str(f.Utf8));
                break;
            case CTableField::FieldPath:
                columns[c].cast<py::list>()[r] = PathStr(f.Utf8);
                break;
            }
        }
    }
    py::dict table;
    for (size_t c = 0; c < names.size(); ++c)
        table[py::str(names[c])] = columns[c];
    return table;
}

// The folder of this module's shared object.
std::filesystem::path ModuleFolder()
{
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

// The corvane-report that --report runs: the installed one beside the
// package's prefix, else the one of the build the module comes from.
std::string ReportProgram()
{
    std::error_code ec;
    const std::filesystem::path installed = ModuleFolder() / CORVANE_REPORT_FROM_MODULE;
    if (std::filesystem::exists(installed, ec))
        return installed.lexically_normal().string();
    if (std::filesystem::exists(CORVANE_BUILD_REPORT, ec))
        return CORVANE_BUILD_REPORT;
    return installed.lexically_normal().string();
}

// A plate and the lock that keeps its reader to one thread: the reading runs
// without the interpreter's lock.
struct PyPlate
{
    std::unique_ptr<CPyPlate> Plate;
    std::mutex Mutex;

    CPyPlate& Get()
    {
        if (!Plate)
            throw py::value_error("The plate is closed");
        return *Plate;
    }
};

// Stored results, shared with the plate they came from; with the header of
// their document when they were read from one (for writing them back).
struct PyResults
{
    std::shared_ptr<const CResults> Results;
    std::optional<CXmlFileHeader> Header;

    const CResultsWell& Well(int recording, int wellID) const
    {
        const CResultsWell* well = Results->GetWellResults(TaskSeries, recording, wellID);
        if (!well)
            throw py::key_error("The results hold no well " + std::to_string(wellID) + " in recording " +
                                std::to_string(recording));
        return *well;
    }
};

// An array filled segment by segment: room for the recording the settings
// announce, not cleared first, grown when the file holds more; handed to numpy
// without a copy.
template <class T> class CGrowingArray
{
public:
    explicit CGrowingArray(size_t room)
        : m_Data(new T[std::max<size_t>(room, 1)]), m_Room(std::max<size_t>(room, 1))
    {
    }
    // Room for `count` more values at the end, returned.
    T* Append(size_t count)
    {
        if (m_Size + count > m_Room) {
            const size_t room = std::max(m_Room * 2, m_Size + count);
            std::unique_ptr<T[]> data(new T[room]);
            std::copy(m_Data.get(), m_Data.get() + m_Size, data.get());
            m_Data = std::move(data);
            m_Room = room;
        }
        m_Size += count;
        return m_Data.get() + m_Size - count;
    }
    py::array_t<T> ToArray() &&
    {
        T* data = m_Data.release();
        py::capsule owner(data, [](void* p) { delete[] static_cast<T*>(p); });
        return py::array_t<T>(static_cast<py::ssize_t>(m_Size), data, owner);
    }

private:
    std::unique_ptr<T[]> m_Data;
    size_t m_Room;
    size_t m_Size = 0;
};

// One well's recording read into arrays: the sample times in seconds and the
// samples, in volts (double) or as stored (uint16_t).
template <class T> struct CWellArrays
{
    explicit CWellArrays(size_t room) : Times(room), Samples(room) {}
    CGrowingArray<double> Times;
    CGrowingArray<T> Samples;

    void Add(const CPyPlate& plate, int64_t from, const uint16_t* s, unsigned count)
    {
        const double tick = static_cast<double>(plate.GetTick());
        double* times = Times.Append(count);
        T* samples = Samples.Append(count);
        for (unsigned k = 0; k < count; ++k)
            times[k] = (static_cast<double>(from) + k * tick) / 1e6;
        if constexpr (std::is_same_v<T, double>) {
            const double zero = plate.GetADZero();
            const double factor = plate.GetVoltPerADStep();
            for (unsigned k = 0; k < count; ++k)
                samples[k] = (static_cast<double>(s[k]) - zero) * factor;
        } else {
            std::copy(s, s + count, samples);
        }
    }
    py::tuple ToTuple() &&
    {
        return py::make_tuple(std::move(Times).ToArray(), std::move(Samples).ToArray());
    }
};

// The samples of one well's recording as the settings announce them, at most
// what the file could hold for each of `wells` wells: the arrays' first room.
size_t ExpectedSamples(const CPyPlate& plate, size_t wells)
{
    const int64_t expected = plate.GetTick() > 0 ? plate.GetRecordingTime() / plate.GetTick() : 0;
    const auto most = static_cast<int64_t>(plate.GetFileSize() / 2 / std::max<size_t>(wells, 1));
    return static_cast<size_t>(std::clamp<int64_t>(expected, 0, most));
}

// One well's recording (all of the dose's segments read, the others' skipped),
// without the interpreter's lock.
template <class T> py::tuple ReadWell(PyPlate& self, int recording, int wellID)
{
    std::optional<CWellArrays<T>> well;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(self.Mutex);
        const CPyPlate& plate = self.Get();
        well.emplace(ExpectedSamples(plate, 1));
        self.Get().ReadRecording(
            recording, wellID,
            [&](int, int64_t from, const uint16_t* s, unsigned count) { well->Add(plate, from, s, count); });
    }
    return std::move(*well).ToTuple();
}

// Every well's recording of one dose in one pass over the file: {well ID:
// (times in seconds, samples)}.
template <class T> py::dict ReadDose(PyPlate& self, int recording)
{
    std::map<int, CWellArrays<T>> wells;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(self.Mutex);
        const CPyPlate& plate = self.Get();
        const size_t room = ExpectedSamples(plate, plate.GetWellIDs().size());
        self.Get().ReadRecording(recording, -1,
                                 [&](int well, int64_t from, const uint16_t* s, unsigned count) {
                                     wells.try_emplace(well, room).first->second.Add(plate, from, s, count);
                                 });
    }
    py::dict result;
    for (auto& [well, arrays] : wells)
        result[py::int_(well)] = std::move(arrays).ToTuple();
    return result;
}

// corvane-batch's run over `files` with the options `args` (its command line
// without the files). Runs without the interpreter's lock; Ctrl-C stops it as
// it stops corvane-batch, then raises KeyboardInterrupt.
py::dict Analyze(const std::vector<std::string>& args, const std::vector<std::string>& files)
{
    std::vector<std::string> line = args;
    line.insert(line.end(), files.begin(), files.end());
    CBatchOptions options = ParseBatchOptions(line);
    if (options.Help || options.Version)
        throw py::value_error("help and version are no options of an analysis");
    if (options.Files != files)
        throw py::value_error("an option took a file as its value");
    options.Quiet = true;
    options.ReportProgram = ReportProgram();

    // The memory settings of corvane-batch (see its main): files analysed one
    // after another allocate the same sizes again, which are kept rather than
    // handed back to the system and faulted in again (a third of the run's
    // processor time otherwise). Blocks from 1 MiB, numpy's large arrays among
    // them, stay mapped apart; what the run kept is handed back at its end.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    struct HandBack
    {
        ~HandBack() { malloc_trim(0); }
    } handBack;

    CBatchRun run(options);
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        run.Run([&interrupted] {
            py::gil_scoped_acquire acquire;
            // The Python error (KeyboardInterrupt) stays set until raised below.
            if (PyErr_CheckSignals() != 0)
                interrupted = true;
            return interrupted;
        });
    }
    if (interrupted)
        throw py::error_already_set();

    py::list failures;
    py::list summaries;
    py::list csvRows;
    for (size_t i = 0; i < run.GetCount(); ++i) {
        const CBatchJob& job = run.GetJob(i);
        if (run.Succeeded(i)) {
            summaries.append(py::str(job.SummaryText()));
            for (const CWellDoseEndpoints& row : job.GetEndpoints())
                csvRows.append(py::bytes(CEndpointTable::Row(row)));
        } else {
            failures.append(py::make_tuple(PathStr(job.GetPath()), Text(job.FailureText())));
        }
    }
    std::vector<std::string> written;
    std::string error;
    py::dict result;
    result["table"] = TableColumns(run.GetEndpoints());
    result["failures"] = failures;
    result["summaries"] = summaries;
    result["csv_rows"] = csvRows;
    result["tables_error"] = py::none();
    if (!run.WriteTables(written, error))
        result["tables_error"] = Text(error);
    result["written"] = written;
    return result;
}

} // namespace

PYBIND11_MODULE(_corvane, m)
{
    m.doc() = "The C++ side of the corvane package; use the package's own functions.";

    static py::exception<CExcPvReader> error(m, "Error");
    g_Error = error.ptr();
    error.doc() = "A file could not be read, written or analysed; the message names the cause.";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const py::error_already_set&) {
            throw;
        } catch (const py::builtin_exception&) {
            throw;
        } catch (const std::invalid_argument& e) {
            PyErr_SetString(PyExc_ValueError, Win1252ToUtf8(e.what()).c_str());
        } catch (const std::out_of_range& e) {
            PyErr_SetObject(PyExc_KeyError, py::str(Win1252ToUtf8(e.what())).ptr());
        } catch (const std::bad_alloc&) {
            PyErr_SetString(PyExc_MemoryError, "out of memory");
        } catch (const std::exception& e) {
            // The libraries' own errors (CExcPvReader, CPvExceptions) and any other.
            PyErr_SetString(g_Error, Win1252ToUtf8(e.what()).c_str());
        }
    });

    m.def("columns", &CEndpointTable::Columns,
          "The names of the table's columns, as corvane-batch --csv has them.");
    m.def(
        "dose_text", [](uint64_t picomolar) { return Text(DoseToString(picomolar)); },
        "A dose in picomolar as the program writes it (\"10nM\").");
    m.def("csv_header", [] { return py::bytes(CEndpointTable::Header()); });
    m.def(
        "option_takes_value", [](const std::string& option) { return BatchOptionTakesValue(option); },
        "Whether corvane-batch's option (\"--csv\") takes a value; ValueError for an unknown one.");
    m.def("analyze", &Analyze, py::arg("args"), py::arg("files"));
    m.def(
        "check_options",
        [](std::vector<std::string> args, const std::vector<std::string>& files) {
            args.insert(args.end(), files.begin(), files.end());
            (void)ParseBatchOptions(args);
        },
        py::arg("args"), py::arg("files"),
        "ValueError with corvane-batch's message for a wrong command line.");
    m.def(
        "write_file",
        [](const std::string& path, const py::bytes& content) {
            const std::string text = content;
            py::gil_scoped_release release;
            CSafeFile file;
            std::string error;
            if (!file.Create(path, error) || !file.Write(text.data(), text.size(), error) ||
                !file.Commit(error))
                throw CExcPvReader(-1, error);
        },
        py::arg("path"), py::arg("content"), "Writes a file whole or not at all.");

    py::class_<PyResults>(m, "Results")
        .def_property_readonly("recordings",
                               [](const PyResults& r) { return r.Results->GetRecordingCount(TaskSeries); })
        .def("dose",
             [](const PyResults& r, int recording) {
                 const CResultsRecording* rec = r.Results->GetRecording(TaskSeries, recording);
                 if (!rec)
                     throw py::key_error("The results hold no recording " + std::to_string(recording));
                 return rec->Dose;
             })
        .def("well_ids",
             [](const PyResults& r, int recording) { return r.Results->GetWellIDs(TaskSeries, recording); })
        .def("label", [](const PyResults& r, int recording,
                         int well) { return Text(r.Well(recording, well).WellLabel); })
        .def("average",
             [](py::object self, int recording, int well) {
                 const PyResults& r = self.cast<const PyResults&>();
                 const CResultsWell& w = r.Well(recording, well);
                 return w.AverageExist() ? View(w.Average, self) : py::array_t<double>(0);
             })
        .def("average_times",
             [](const PyResults& r, int recording, int well) {
                 const CResultsWell& w = r.Well(recording, well);
                 std::vector<double> times(w.AverageExist() ? w.Average.size() : 0);
                 for (size_t i = 0; i < times.size(); ++i)
                     times[i] = static_cast<double>(w.GetAveTimeStamp(static_cast<unsigned>(i))) / 1e6;
                 return ToArray(std::move(times));
             })
        .def("beat_times",
             [](const PyResults& r, int recording, int well) {
                 const CResultsWell& w = r.Well(recording, well);
                 std::vector<double> times;
                 for (int64_t t : w.FPfastDetectionTimes)
                     times.push_back(static_cast<double>(t) / 1e6);
                 return ToArray(std::move(times));
             })
        .def("average_count",
             [](const PyResults& r, int recording, int well) { return r.Well(recording, well).AverageCount; })
        .def("write", [](const PyResults& r, const std::string& path) {
            if (!r.Header)
                throw py::value_error("These results came with a plate: Plate.save() writes them back");
            py::gil_scoped_release release;
            CIResultsWriter writer;
            writer.SetXmlFileHeader(*r.Header);
            writer.WriteFile(path, *r.Results);
        });

    m.def("read_results", [](const std::string& path) {
        PyResults r;
        {
            py::gil_scoped_release release;
            CIResultsReader reader;
            reader.ReadFile(path);
            r.Results = std::make_shared<const CResults>(*reader.GetResults());
            r.Header = *reader.GetXmlFileHeader();
        }
        return r;
    });

    py::class_<PyPlate>(m, "Plate")
        .def(py::init([](const std::string& path) {
            auto plate = std::make_unique<PyPlate>();
            py::gil_scoped_release release;
            plate->Plate = std::make_unique<CPyPlate>(path);
            return plate;
        }))
        .def_property_readonly("path", [](PyPlate& p) { return PathStr(p.Get().GetPath()); })
        .def_property_readonly("compound", [](PyPlate& p) { return Text(p.Get().GetCompound()); })
        .def_property_readonly("well_ids", [](PyPlate& p) { return p.Get().GetWellIDs(); })
        .def_property_readonly("well_labels", [](PyPlate& p) { return Texts(p.Get().GetWellLabels()); })
        .def_property_readonly("doses", [](PyPlate& p) { return p.Get().GetDoses(); })
        .def_property_readonly("dose_texts", [](PyPlate& p) { return Texts(p.Get().GetDoseTexts()); })
        .def_property_readonly("tick_us", [](PyPlate& p) { return p.Get().GetTick(); })
        .def_property_readonly("ad_zero", [](PyPlate& p) { return p.Get().GetADZero(); })
        .def_property_readonly("volt_per_ad_step", [](PyPlate& p) { return p.Get().GetVoltPerADStep(); })
        .def("signal",
             [](PyPlate& p, int recording, int well) { return ReadWell<double>(p, recording, well); })
        .def("raw",
             [](PyPlate& p, int recording, int well) { return ReadWell<uint16_t>(p, recording, well); })
        .def("dose_signals", &ReadDose<double>)
        .def("dose_raw", &ReadDose<uint16_t>)
        .def("results",
             [](PyPlate& p) {
                 return PyResults{p.Get().GetResults(), std::nullopt};
             })
        .def("table",
             [](PyPlate& p) {
                 CPyPlate& plate = p.Get();
                 std::vector<CDoseSummary> summary;
                 std::vector<CWellDoseEndpoints> rows;
                 CBatchJob::SummarizeResults(plate.GetPath(), *plate.GetResults(), plate.GetAnalyzer(),
                                             plate.GetCompound(), summary, rows);
                 return TableColumns(rows);
             })
        .def("write_xlsx",
             [](PyPlate& p, const std::string& path) {
                 py::gil_scoped_release release;
                 std::lock_guard lock(p.Mutex);
                 CPyPlate& plate = p.Get();
                 const std::string failure = CBatchWorkbook::WritePlate(
                     path, plate.GetPath(), *plate.GetResults(), plate.GetAnalyzer(), plate.GetCompound());
                 if (!failure.empty())
                     throw CExcPvReader(-1, failure);
             })
        .def("save",
             [](PyPlate& p) {
                 py::gil_scoped_release release;
                 std::lock_guard lock(p.Mutex);
                 p.Get().Save();
             })
        .def("close", [](PyPlate& p) {
            py::gil_scoped_release release;
            std::lock_guard lock(p.Mutex);
            p.Plate.reset();
        });
}
