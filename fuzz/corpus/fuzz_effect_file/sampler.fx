texture gColour;
textureCUBE gSky;
sampler gColourSampler = sampler_state
{
    Texture = <gColour>;
    AddressU = Clamp;
    AddressV = Wrap;
    MagFilter = Linear;
    MipFilter = Point;
    MipMapLodBias = -1.7;
    BorderColor = 0xFF000000;
};
samplerCUBE gSkySampler = sampler_state { Texture = (gSky); };
GLSL_VERTEX V { void main() { gl_Position = vec4(0.0); } }
GLSL_PIXEL P { out vec4 c; void main() { c = texture(gColourSampler, vec2(0.0)); } }
technique T { pass A { VertexShader = V; PixelShader = P; AlphaTestEnable = true; } }
