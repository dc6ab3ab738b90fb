// A textured mesh: positions through one world-view-projection matrix, the diffuse texture
// tinted by a colour. The first bundled effect, and the one the effect tests draw.
float4x4 gWorldViewProj;
float4 gColour = {1, 1, 1, 1};
texture gDiffuse;

GLSL_VERTEX TexturedVS
{
    in vec4 inPosition;
    in vec2 inTexCoord0;
    out vec2 vTexCoord;
    void main()
    {
        gl_Position = D3DPosition(inPosition * gWorldViewProj);
        vTexCoord = inTexCoord0;
    }
}

GLSL_PIXEL TexturedPS
{
    in vec2 vTexCoord;
    out vec4 outColour;
    void main()
    {
        outColour = texture(gDiffuse, vTexCoord) * gColour;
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
