// Shared by the fuzz targets: a reported assertion or fatal error on bad input ends that input
// cleanly instead of ending the process, so only real faults (crashes, sanitizer reports,
// hangs) count as findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs the body; returns false when it ended in AssertFailed or FatalError.
template <typename TBody> bool RunFuzzBody(TBody body);

// Set once per process: headless message boxes, the end hook.
void InitFuzzing();

// A fresh folder under the temporary folder for the files a fuzzer feeds its reader.
std::string MakeFuzzFolder();
// Writes the bytes as the whole file; false when it cannot be written.
bool WriteFuzzFile(const std::string& path, const void* data, size_t size);

struct TFuzzReportedEnd
{
};

template <typename TBody> bool RunFuzzBody(TBody body)
{
    try
    {
        body();
        return true;
    }
    catch (const TFuzzReportedEnd&)
    {
        return false;
    }
}
