// What the battle's blended world layers (the rain, the blood ribbons) leave behind them: depth
// writes on, blending off with its usual factors (source alpha, inverse source alpha), and
// stage 0 modulating the texture by the current colour, as the passes after them expect.
#pragma once

class IDirect3DDevice9;

void RestoreLayerStates(IDirect3DDevice9* d3d);
