#pragma once

#include <cstdint>

class CCorvaneControl;

// Mixed into the program's dialogs next to the toolkit's dialog base: the link to
// the controller whose records the dialog reads and changes, and where to place it.
class CPvDialog
{
public:
    explicit CPvDialog(CCorvaneControl* owner) : m_Owner(owner) {}
    // Positioned at the point, lifted by 100 pixels when it lies lower than that.
    CPvDialog(CCorvaneControl* owner, int32_t x, int32_t y)
        : m_Owner(owner), m_Positioned(true), m_X(x), m_Y(y > 100 ? y - 100 : y)
    {
    }
    virtual void EnableControls(bool enable) = 0;

protected:
    ~CPvDialog() = default;

    CCorvaneControl* m_Owner = nullptr;
    bool m_Positioned = false;
    int32_t m_X = 0;
    int32_t m_Y = 0;
};
