// A textured mesh: positions through one world-view-projection matrix, the diffuse texture
// tinted by a colour, with the device's alpha test and fog (fog over the clip-space w, the view
// depth of a perspective projection). The first bundled effect, and the one the effect tests
// draw.
float4x4 gWorldViewProj;
float4 gColour = {1, 1, 1, 1};
texture gDiffuse;

GLSL_VERTEX TexturedVS
{
    in vec4 inPosition;
    in vec2 inTexCoord0;
    out vec2 vTexCoord;
    out float vFog;
    void main()
    {
        vec4 position = inPosition * gWorldViewProj;
        gl_Position = D3DPosition(position);
        vTexCoord = inTexCoord0;
        vFog = D3DFogFactor(position.w);
    }
}

GLSL_PIXEL TexturedPS
{
    in vec2 vTexCoord;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        outColour = D3DPixel(texture(gDiffuse, vTexCoord) * gColour, vFog);
    }
}

technique Default
{
    pass P0
    {
        VertexShader = TexturedVS;
        PixelShader = TexturedPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = None;
    }
}

technique Blended
{
    pass P0
    {
        VertexShader = TexturedVS;
        PixelShader = TexturedPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}
