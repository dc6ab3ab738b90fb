// Collects what the engine writes to the error log while a test runs.
#pragma once

#include "kernel/report.h"

#include <string>

namespace test
{
class LogCapture
{
public:
    LogCapture()
    {
        Text().clear();
        mOld = gErrorLogWriter;
        gErrorLogWriter = [](const char* text) { Text() += text; };
    }
    ~LogCapture() { gErrorLogWriter = mOld; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }

private:
    TErrorLogWriter mOld;
};
} // namespace test
