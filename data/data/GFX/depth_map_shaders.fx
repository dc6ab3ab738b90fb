// The battle map effect for depth frames (the MovieDepthRender tweak): every mesh of the map is
// drawn as its view depth, white at the eye fading to black at gDepthValue units, so a movie's
// frames can carry a depth picture beside the colour one. The sky is drawn black, as far away
// as anything. The techniques are those of the colour effect, so the same meshes find theirs.
float4x4 gWorldMatrix;
float4x4 gNormalMatrix;
float4 gViewDepthProj;
float gDepthValue = 10000;

GLSL_VERTEX DepthVS
{
    in vec4 inPosition;
    out float vDepth;
    void main()
    {
        vec4 world = inPosition * gNormalMatrix;
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vDepth = dot(world, gViewDepthProj);
    }
}

GLSL_PIXEL DepthPS
{
    in float vDepth;
    out vec4 outColour;
    void main()
    {
        float near = 1.0 - clamp(vDepth / gDepthValue, 0.0, 1.0);
        outColour = vec4(near, near, near, 1.0);
    }
}

GLSL_PIXEL FarPS
{
    in float vDepth;
    out vec4 outColour;
    void main()
    {
        outColour = vec4(0.0, 0.0, 0.0, 1.0);
    }
}

technique Default
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique DefaultAlpha
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique DefaultPrelit
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique DefaultAlphaPrelit
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique NormalMapped
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique NormalMappedAlpha
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique NormalMappedNoNormal
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique NormalMappedNoNormalAlpha
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique NormalMappedNoNormalPrelit
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique NormalMappedNoNormalAlphaPrelit
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique VertexLit
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique VertexLitAlpha
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique VertexLitPrelit
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique VertexLitPrelitAlpha
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique MapShader
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique SkyShader
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = FarPS;
        ZEnable = true;
        ZWriteEnable = false;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}

technique WaterShader
{
    pass P0
    {
        VertexShader = DepthVS;
        PixelShader = DepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        FogEnable = false;
        CullMode = None;
    }
}
