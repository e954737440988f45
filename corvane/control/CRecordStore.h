#pragma once

#include <memory>
#include <mutex>
#include <tuple>
#include <typeinfo>
#include <utility>

#include "CPropAnalyzer.h"
#include "CPropAnalyzerControl.h"
#include "CPropCursorMoved.h"
#include "CPropDlgIni.h"
#include "CPropNotebook.h"
#include "CPropQualityCheck.h"
#include "CPropRecordPlate.h"
#include "CPropRecording.h"
#include "CPropReport.h"
#include "CPropResultsExport.h"
#include "CPropRobot.h"
#include "CPropUI.h"
#include "CPropViability.h"
#include "CPropWashIn.h"

// How a record of the controller may be reached from outside.
enum enRecordUse : unsigned {
    RecordHandedOut = 1,    // GetProperty hands it out
    RecordTaken = 2,        // SetProperty takes a changed copy
    RecordFromSettings = 4, // read from the settings file when a raw data file is opened
};

// Every record the controller holds, in the order it constructs them, with its use.
// This one list serves GetProperty, SetProperty, opening a file and the tests.
template <class T> struct CRecordUse
{
    static constexpr unsigned Value = RecordHandedOut | RecordTaken;
};
#define CORVANE_RECORD_USE(T, use)                                                                           \
    template <> struct CRecordUse<T>                                                                         \
    {                                                                                                        \
        static constexpr unsigned Value = use;                                                               \
    }
CORVANE_RECORD_USE(CPropRecordPlate, RecordHandedOut | RecordTaken | RecordFromSettings);
CORVANE_RECORD_USE(CPropRecording, RecordHandedOut | RecordTaken | RecordFromSettings);
CORVANE_RECORD_USE(CPropQualityCheck, RecordHandedOut | RecordTaken | RecordFromSettings);
CORVANE_RECORD_USE(CPropViability, RecordHandedOut | RecordTaken | RecordFromSettings);
CORVANE_RECORD_USE(CPropAnalyzer, RecordHandedOut | RecordTaken | RecordFromSettings);
CORVANE_RECORD_USE(CPropNotebook, RecordHandedOut | RecordTaken | RecordFromSettings);
CORVANE_RECORD_USE(CPropRobot, RecordHandedOut | RecordTaken | RecordFromSettings);
CORVANE_RECORD_USE(CPropWashIn, RecordHandedOut | RecordTaken | RecordFromSettings);
// The export's own settings: changed only by the export command.
CORVANE_RECORD_USE(CPropResultsExport, 0);
// The dialogs' value lists: read-only for the views.
CORVANE_RECORD_USE(CPropDlgIni, RecordHandedOut);
#undef CORVANE_RECORD_USE

template <class... T> struct CRecordTypes
{
};
using CControlRecords =
    CRecordTypes<CPropRecordPlate, CPropRecording, CPropQualityCheck, CPropViability, CPropAnalyzer,
                 CPropNotebook, CPropRobot, CPropWashIn, CPropReport, CPropResultsExport,
                 CPropAnalyzerControl, CPropDlgIni, CPropUIRaw, CPropUIHeartBeat, CPropUIFPAverage,
                 CPropUIFPOverlay, CPropUIFPfast, CPropUIResults, CPropCursorMoved>;

// Calls f.template operator()<T>() for every record type of the list, in order.
template <class F, class... T> void ForEachRecordType(CRecordTypes<T...>, F&& f)
{
    (f.template operator()<T>(), ...);
}

// The controller's records as immutable snapshots. A reader gets the current
// snapshot and may keep and read it on any thread while the record is replaced:
// a change publishes a new snapshot and never touches one handed out. The lock is
// held only to exchange a pointer or to copy one record.
template <class List> class CRecordSnapshots;

template <class... T> class CRecordSnapshots<CRecordTypes<T...>>
{
public:
    CRecordSnapshots() : m_Records(std::make_shared<const T>()...) {}

    template <class R> std::shared_ptr<const R> Get() const
    {
        std::lock_guard lock(m_Mutex);
        return std::get<std::shared_ptr<const R>>(m_Records);
    }

    template <class R> void Set(R record)
    {
        auto next = std::make_shared<const R>(std::move(record));
        std::lock_guard lock(m_Mutex);
        std::get<std::shared_ptr<const R>>(m_Records).swap(next);
    }

    // Copies the current record, lets `change` edit the copy and publishes it, as
    // one step against every other change. `change` must not call back here.
    template <class R, class F> void Modify(F&& change)
    {
        std::shared_ptr<const R> previous;
        std::lock_guard lock(m_Mutex);
        auto& slot = std::get<std::shared_ptr<const R>>(m_Records);
        auto next = std::make_shared<R>(*slot);
        change(*next);
        previous = std::move(slot);
        slot = std::move(next);
    }

    // The snapshot of the record of exactly this type, when its use includes `use`.
    std::shared_ptr<const CPvProperty> Find(const std::type_info& type, unsigned use) const
    {
        std::shared_ptr<const CPvProperty> found;
        std::lock_guard lock(m_Mutex);
        (
            [&] {
                if (!found && typeid(T) == type && (CRecordUse<T>::Value & use) == use)
                    found = std::get<std::shared_ptr<const T>>(m_Records);
            }(),
            ...);
        return found;
    }

    // Takes a copy of a record of exactly one of the types whose use includes
    // `use`; false for any other record.
    bool Take(const CPvProperty& record, unsigned use)
    {
        bool taken = false;
        (
            [&] {
                if (!taken && typeid(record) == typeid(T) && (CRecordUse<T>::Value & use) == use) {
                    Set(static_cast<const T&>(record));
                    taken = true;
                }
            }(),
            ...);
        return taken;
    }

private:
    mutable std::mutex m_Mutex;
    std::tuple<std::shared_ptr<const T>...> m_Records;
};

using CRecordStore = CRecordSnapshots<CControlRecords>;
