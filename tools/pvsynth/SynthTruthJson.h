#pragma once

#include <cstddef>
#include <ostream>

class CSynthFiles;

// Writes the ground truth of one compound of a synthetic experiment as JSON (UTF-8): the
// experiment, the compound's Hill curves and, per well and recording (dose),
// the beat times, beat period, Na amplitude and slope and FPD. Units are in the
// key names: _us microseconds, _V volts, _uV_per_us microvolts per microsecond,
// _pM picomolar. Values that a quiescent well does not have are null.
void WriteTruthJson(std::ostream& out, const CSynthFiles& files, size_t compound);
