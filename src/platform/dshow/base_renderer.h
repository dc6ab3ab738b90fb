// The DirectShow base classes a renderer of the program's own derives from: CBaseFilter
// (reference counting and the filter's identity), CBaseRenderer (the media type negotiation and
// the samples a graph delivers) and CBaseVideoRenderer.
//
// As in DirectShow a new filter holds no reference: the first owner takes one (AddRef, or
// QueryInterface), and the filter is deleted when its last reference goes. A graph connects a
// renderer by offering it a media type, CheckMediaType first and then, once it is accepted,
// SetMediaType; a failure of either refuses the connection. DoRenderSample then receives every
// sample on the graph's media thread, never while a call of the graph is waiting for it.
#pragma once

#include "platform/dshow/dshow.h"

#include <atomic>

class CBaseFilter : public IBaseFilter
{
public:
    CBaseFilter(const char* name, IUnknown* outer, REFCLSID clsid);
    CBaseFilter(const CBaseFilter&) = delete;
    CBaseFilter& operator=(const CBaseFilter&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // VFW_E_NOT_FOUND: a renderer's input is connected by the graph, never through a pin of
    // its own; a source filter names its output.
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    const CLSID& ClassId() const { return mClassId; }

protected:
    ~CBaseFilter() override;

private:
    std::atomic<ULONG> mReferences{0};
    CLSID mClassId;
};

class CBaseRenderer : public CBaseFilter
{
public:
    CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* result);

    // S_OK for a media type the renderer takes; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Called once a type is agreed; a failure refuses the connection.
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

    // What the graph calls: the offer of a type, and one sample to draw.
    HRESULT Connect(const CMediaType* type);
    HRESULT Receive(IMediaSample* sample);
    bool IsConnected() const { return mConnected; }

private:
    bool mConnected = false;
};

class CBaseVideoRenderer : public CBaseRenderer
{
public:
    CBaseVideoRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* result);
};
