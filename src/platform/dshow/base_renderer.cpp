// The renderer base classes.
#include "platform/dshow/base_renderer.h"

// Both name and outer are dropped, so there is no aggregation: the filter counts its own
// references and answers QueryInterface itself.
CBaseFilter::CBaseFilter(const char* name, IUnknown* outer, REFCLSID clsid) : mClassId(clsid)
{
    (void)name;
    (void)outer;
}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    if (iid == IID_IBaseFilter)
    {
        *object = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CBaseFilter::AddRef()
{
    return ++mReferences;
}

ULONG CBaseFilter::Release()
{
    // The result of the atomic decrement is kept in a local, because after delete the member is
    // gone and another thread may have changed it in between.
    const ULONG left = --mReferences;
    if (left == 0)
    {
        delete this;
    }
    return left;
}

HRESULT CBaseFilter::FindPin(LPCWSTR, IPin** pin)
{
    if (pin != nullptr)
    {
        *pin = nullptr;
    }
    return VFW_E_NOT_FOUND;
}

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* result)
    : CBaseFilter(name, outer, clsid)
{
    if (result != nullptr)
    {
        *result = S_OK;
    }
}

HRESULT CBaseRenderer::SetMediaType(const CMediaType*)
{
    return S_OK;
}

HRESULT CBaseRenderer::Connect(const CMediaType* type)
{
    if (mConnected)
    {
        return VFW_E_CANNOT_CONNECT;
    }
    HRESULT result = CheckMediaType(type);
    // Only S_OK accepts. Another success code such as S_FALSE is turned into
    // VFW_E_TYPE_NOT_ACCEPTED, so that a caller testing with SUCCEEDED does not take the refusal
    // for a connection.
    if (result != S_OK)
    {
        return FAILED(result) ? result : VFW_E_TYPE_NOT_ACCEPTED;
    }
    result = SetMediaType(type);
    if (FAILED(result))
    {
        return result;
    }
    // Set last, so a renderer that refused one type can be offered another. Nothing clears it
    // again: a renderer connects once in its life.
    mConnected = true;
    return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample)
{
    return mConnected ? DoRenderSample(sample) : VFW_E_NOT_CONNECTED;
}

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID clsid, const char* name, IUnknown* outer,
                                       HRESULT* result)
    : CBaseRenderer(clsid, name, outer, result)
{
}
