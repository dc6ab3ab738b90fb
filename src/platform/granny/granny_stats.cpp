// The runtime's statistics: counters kept by the calls that do the work, captured, shown as text
// lines and reset by the debug tools.
#include "platform/granny/granny_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Copies the shared counters in gGrannyCounters into a heap snapshot, formats a snapshot as a
// null-terminated array of text lines, and frees both through matching calls. A capture leaves the
// counters running, so per-interval figures need GrannyResetCounters after each capture. Nothing
// here takes a lock.
granny_stats gGrannyCounters{};

namespace
{
constexpr int STAT_LINE_SIZE = 128;
constexpr int STAT_LINES = 6;

char* Line(const char* format, const char* name, granny_uint32x total, granny_int32x frames)
{
    char* line = static_cast<char*>(malloc(STAT_LINE_SIZE));
    // With no frames to divide by, the total itself is shown: 300 over 60 frames gives 5.0, over 0
    // frames 300.0.
    const double perFrame = frames > 0 ? double(total) / double(frames) : double(total);
    snprintf(line, STAT_LINE_SIZE, format, name, unsigned(total), perFrame);
    return line;
}
} // namespace

granny_stats* GrannyCaptureCurrentStats(granny_int32x framesSinceLastCapture)
{
    granny_stats* stats = new granny_stats(gGrannyCounters);
    stats->FrameCount = framesSinceLastCapture;
    return stats;
}

char** GrannyDumpStatHUD(const granny_stats* stats)
{
    // calloc leaves one null slot past the last line, which is where GrannyFreeStatHUDDump stops;
    // for null stats the array is simply empty.
    char** lines = static_cast<char**>(calloc(STAT_LINES + 1, sizeof(char*)));
    if (stats == nullptr)
    {
        return lines;
    }
    const char* format = "%-20s %10u  %12.1f a frame";
    lines[0] = static_cast<char*>(malloc(STAT_LINE_SIZE));
    snprintf(lines[0], STAT_LINE_SIZE, "Granny runtime over %d frames:", int(stats->FrameCount));
    lines[1] = Line(format, "Files read", stats->FilesRead, stats->FrameCount);
    lines[2] = Line(format, "Instances made", stats->InstancesMade, stats->FrameCount);
    lines[3] = Line(format, "Poses sampled", stats->PosesSampled, stats->FrameCount);
    lines[4] = Line(format, "World poses built", stats->WorldPosesBuilt, stats->FrameCount);
    lines[5] = Line(format, "Vertices deformed", stats->VerticesDeformed, stats->FrameCount);
    return lines;
}

void GrannyFreeStatHUDDump(char** lines)
{
    for (char** line = lines; line != nullptr && *line != nullptr; ++line)
    {
        free(*line);
    }
    // The array came from calloc, so it goes back through free after its lines.
    free(lines);
}

void GrannyFreeStats(granny_stats* stats)
{
    delete stats;
}

void GrannyResetCounters()
{
    gGrannyCounters = granny_stats{};
}
