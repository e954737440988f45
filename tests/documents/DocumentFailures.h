#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CExcPvReader.h"

// A document operation that must fail with CExcPvReader code -1 and this text.
struct DocumentFailure
{
    std::function<void()> action;
    std::string message;
};

inline void ExpectDocumentFailures(const std::vector<DocumentFailure>& cases)
{
    for (const DocumentFailure& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.action();
            ADD_FAILURE() << "no exception";
        } catch (const CExcPvReader& e) {
            EXPECT_EQ(e.GetCode(), -1);
            EXPECT_EQ(e.GetMsg(), c.message);
        }
    }
}
