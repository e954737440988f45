#pragma once

#include "CPvProperty.h"

// A manual correction made with a plot cursor, handed to the controller with SetProperty.
// Never written to a file.
class CPropCursorMoved : public CPvProperty
{
public:
    enum { KindQT = 1, KindMaxAmplitude = 2, KindMinAmplitude = 3 };

    int m_Kind = 0;
    int m_Task = 14; // enTask; not read by the controller
    int m_Recording = -1;
    int m_Well = -1;          // not read by the controller, which uses the selected well
    int m_ResponseType = 0;   // enResponseType whose raw value the cursor sets
    double m_Position = 0.0;  // microseconds
    double m_Amplitude = 0.0; // volts
};
