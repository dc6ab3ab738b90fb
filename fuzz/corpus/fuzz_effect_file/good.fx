// A textured, optionally blended effect.
float4x4 gWorldViewProj;
float4 gColour = {1, 0.5, 0.25, 1};
float gTime = 2.5;
float4x4 gBones[3];
texture gDiffuse;
textureCUBE gEnvironment;

GLSL_VERTEX MainVS
{
    layout(location = 0) in vec3 inPosition; // a comment with a } brace
    void main()
    {
        /* { not counted */
        gl_Position = vec4(inPosition, 1.0) * gWorldViewProj;
    }
}

GLSL_PIXEL MainPS
{
    out vec4 outColour;
    void main() { outColour = gColour; }
}

technique Default
{
    pass P0
    {
        VertexShader = MainVS;
        PixelShader = MainPS;
        ZWriteEnable = false;
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = invsrcalpha;
        AlphaRef = 0x80;
        AlphaFunc = GreaterEqual;
        CullMode = None;
    }
    pass P1 { Lighting = 0; }
}
technique Low { pass Only { VertexShader = MainVS; PixelShader = MainPS; } }
