// The game data a battle needs, made without a window, a display or a sound card: the tweaks at
// their built-in values and the data folder's own tweak file (never a user's), the render device
// on the null adapter (the rule tables and the battle map keep their models and textures there
// without drawing anything), the texts, the sound manager switched off, the terrain types and the
// rule tables. Everything is made from the working folder, which must be the data folder, and
// freed in reverse when the object goes.
#pragma once

class CVDevice;

class CHeadlessData
{
public:
    CHeadlessData();
    ~CHeadlessData();
    CHeadlessData(const CHeadlessData&) = delete;
    CHeadlessData& operator=(const CHeadlessData&) = delete;

private:
    CVDevice* mDevice;
    int mOldNoSound;
};
