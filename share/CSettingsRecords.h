#pragma once

#include "CPropAnalyzer.h"
#include "CPropControl.h"
#include "CPropNotebook.h"
#include "CPropQualityCheck.h"
#include "CPropRecordPlate.h"
#include "CPropRecording.h"
#include "CPropRobot.h"
#include "CPropViability.h"
#include "CPropWashIn.h"
#include "CRecordTypes.h"

// The records a settings document (".pvs") holds, in the order it writes them
// inside "Settings". Each is saved as its own element (T::Element). The settings
// writer saves and the reader loads exactly these; the controller takes those it
// holds when a raw data file is opened.
using CSettingsRecords = CRecordTypes<CPropControl, CPropNotebook, CPropRobot, CPropRecordPlate,
                                      CPropQualityCheck, CPropWashIn, CPropRecording, CPropAnalyzer>;

// What a settings reader holds: the document's records and a viability record,
// which no document holds and which therefore stays as constructed.
using CSettingsReaderRecords = CRecordTypesWith<CSettingsRecords, CPropViability>;
