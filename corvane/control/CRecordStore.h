#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <tuple>
#include <typeinfo>
#include <utility>

#include "CPropAnalyzerControl.h"
#include "CPropCursorMoved.h"
#include "CPropDlgIni.h"
#include "CPropReport.h"
#include "CPropResultsExport.h"
#include "CPropUI.h"
#include "CRecordTypes.h"
#include "CSettingsRecords.h"

// How a record of the controller may be reached from outside.
enum enRecordUse : unsigned {
    RecordHandedOut = 1,    // GetProperty hands it out
    RecordTaken = 2,        // SetProperty takes a changed copy
    RecordFromSettings = 4, // read from the settings file when a raw data file is opened
};

// How the views may reach a record: GetProperty hands out every record and
// SetProperty takes a changed copy of it, except for these two.
template <class T> struct CRecordAccess
{
    static constexpr unsigned Value = RecordHandedOut | RecordTaken;
};
// The export's own settings: changed only by the export command.
template <> struct CRecordAccess<CPropResultsExport>
{
    static constexpr unsigned Value = 0;
};
// The dialogs' value lists: read-only for the views.
template <> struct CRecordAccess<CPropDlgIni>
{
    static constexpr unsigned Value = RecordHandedOut;
};

// A record's use: its access, and RecordFromSettings for every record that the
// settings reader holds too (CSettingsReaderRecords), which opening a raw data
// file replaces with the reader's.
template <class T> struct CRecordUse
{
    static constexpr unsigned Value =
        CRecordAccess<T>::Value | (HasRecordType<T>(CSettingsReaderRecords()) ? RecordFromSettings : 0u);
};

// Every record the controller holds, in the order it constructs them.
// This one list serves GetProperty, SetProperty, opening a file and the tests.
using CControlRecords =
    CRecordTypes<CPropRecordPlate, CPropRecording, CPropQualityCheck, CPropViability, CPropAnalyzer,
                 CPropNotebook, CPropRobot, CPropWashIn, CPropReport, CPropResultsExport,
                 CPropAnalyzerControl, CPropDlgIni, CPropUIRaw, CPropUIHeartBeat, CPropUIFPAverage,
                 CPropUIFPOverlay, CPropUIFPfast, CPropUIResults, CPropCursorMoved>;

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
        m_Version.fetch_add(1, std::memory_order_release);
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
        m_Version.fetch_add(1, std::memory_order_release);
    }

    // Grows with every change of any record: a reader that read it before
    // taking snapshots may keep using them for as long as it is unchanged.
    uint64_t Version() const { return m_Version.load(std::memory_order_acquire); }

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
    std::atomic<uint64_t> m_Version{0};
    std::tuple<std::shared_ptr<const T>...> m_Records;
};

using CRecordStore = CRecordSnapshots<CControlRecords>;
