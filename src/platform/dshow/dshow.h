// The DirectShow interface as the movie texture calls it: the filter graph manager with its
// control, position and event interfaces, filters, pins, media samples and media types, the
// identifiers that name them and the result codes they answer.
//
// CoCreateInstance makes the one COM class this system creates, the filter graph manager
// (CLSID_FilterGraph). AddSourceFilter opens a movie file (".avi"; the AVI container with any
// video and audio codec FFmpeg decodes) as a source filter with one pin, "Output". Rendering
// that pin offers its video, as bottom-up 24-bit RGB rows of DirectShow's pitch, to the video
// renderers added to the graph (base_renderer.h) and plays its sound through the Miles stand-in's
// open digital driver (none open: the movie is silent). Run starts the graph's media thread,
// which decodes and delivers each frame to the renderer at its time; at the end of the movie the
// graph posts EC_COMPLETE, and put_CurrentPosition carries on from another time. Pause delivers
// the frame at the current position and holds it there; GetState tells when it has.
//
// Every interface is safe to call from the thread that made the graph; renderers receive their
// samples on the media thread.
#pragma once

#include "platform/win32/messages.h"
#include "platform/win32/unknown.h"
#include "platform/win32/win32_types.h"

#include <cstdint>

typedef char16_t WCHAR;
typedef const char16_t* LPCWSTR;
typedef intptr_t LONG_PTR;
typedef double REFTIME;         // seconds
typedef int64_t REFERENCE_TIME; // 100-nanosecond units
typedef LONG OAFilterState;

// ---- Identifiers ----

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaPosition;
extern const IID IID_IMediaEvent;
extern const IID IID_IBaseFilter;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID FORMAT_VideoInfo;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC = 0x3;

// ---- Result codes ----

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = static_cast<HRESULT>(0x00040237u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

// ---- Events ----

constexpr LONG EC_COMPLETE = 0x01;

enum _FilterState : LONG
{
    State_Stopped = 0,
    State_Paused = 1,
    State_Running = 2,
};

// ---- Media types ----

constexpr DWORD BI_RGB = 0;

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct VIDEOINFOHEADER
{
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// A media type that owns its format block.
class CMediaType : public AM_MEDIA_TYPE
{
public:
    CMediaType();
    ~CMediaType();
    CMediaType(const CMediaType&) = delete;
    CMediaType& operator=(const CMediaType&) = delete;

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // A zero-filled format block of the size; null when it cannot be allocated.
    BYTE* AllocFormatBuffer(ULONG length);
};

// ---- Interfaces ----

class IPin : public IUnknown
{
};

class IBaseFilter : public IUnknown
{
public:
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
};

class IMediaSample : public IUnknown
{
public:
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
};

class IGraphBuilder : public IUnknown
{
public:
    // The graph keeps a reference to the filter until it is released.
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    // VFW_E_NOT_FOUND when the file does not exist; VFW_E_UNKNOWN_FILE_TYPE or
    // VFW_E_INVALID_FILE_FORMAT when it holds no movie that can be played.
    virtual HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) = 0;
    virtual HRESULT Render(IPin* pin) = 0;
};

class IMediaControl : public IUnknown
{
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // S_OK in a settled state; VFW_S_STATE_INTERMEDIATE while a pause still waits for its
    // first frame after the time-out (milliseconds).
    virtual HRESULT GetState(LONG timeout, OAFilterState* state) = 0;
};

class IMediaPosition : public IUnknown
{
public:
    virtual HRESULT get_Duration(REFTIME* length) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
};

class IMediaEvent : public IUnknown
{
public:
    // E_ABORT when no event comes within the time-out (milliseconds).
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// REGDB_E_CLASSNOTREG for any class but CLSID_FilterGraph; the interface is queried from the
// new object.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
