// CVCustomRenderVoxtar: the interface of the battle world's own layers (blood, grass, rain).
// Neither the scene nor the device keeps a list of them: their owners call Render while they
// draw the world. Every layer must draw itself; the base class stops the program.
#pragma once

class CVCustomRenderVoxtar
{
public:
    virtual ~CVCustomRenderVoxtar() = default;
    // Fatal "Calling CVCustomRenderVoxtar Base Class....".
    virtual void Render();
};
