// The COM base the platform interfaces share: globally unique identifiers, the interface
// identifiers they name, and IUnknown with its reference counting and interface queries.
// Objects of the Direct3D stand-in answer no queries; the DirectShow stand-in's graph hands out
// its control, position and event interfaces through QueryInterface.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstring>

typedef uint32_t ULONG;

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b)
{
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT S_FALSE = 1;

class IUnknown
{
public:
    // An object that gives out no other interface answers E_NOINTERFACE.
    virtual HRESULT QueryInterface(REFIID, void** object)
    {
        if (object != nullptr)
        {
            *object = nullptr;
        }
        return E_NOINTERFACE;
    }
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
