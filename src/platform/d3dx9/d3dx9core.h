// The D3DX font interface, as far as the device's reset registry needs it: a font is told when
// the device is lost and when it has been reset, so that it can drop and remake what it keeps
// on the device. The drawing calls come with the font stand-in.
#pragma once

#include "platform/d3d9/d3d9.h"

class ID3DXFont : public IUnknown
{
public:
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};
