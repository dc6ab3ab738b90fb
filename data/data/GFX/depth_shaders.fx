// The squad effect of the movie depth mode: the same techniques, inputs and placement of bodies
// and attachment copies as "shaders.fx", but every surface is drawn as an opaque grey that
// shows its depth, g = min(1, clip-space depth / gDepthValue) (the squad manager sets
// gDepthValue to the MovieDepthValue tweak), so that battles can be filmed as depth for
// compositing. The colour texture's alpha still decides the alpha test; there is no light and
// no fog.
float4x4 gWorldMatrix;
float4 gViewDepthProj;
float gOneOverFogEndMinusStart = 0.0001;
float gFogEnd = 10000;
float4 gViewPosition;
float4 gLightVector = {0, 1, 0, 1};
float4 gLightColour = {1, 1, 1, 1};
float4 gFillLightColour = {0, 0, 0, 1};
float4 gAmbient = {0.25, 0.25, 0.25, 1};
float4 gShadowColour = {0, 0, 0, 0.5};
float4x4 gShadowMatrix;
float4x4 gSkinMatrix[48];
float4 gTweakArray[48];
float gDepthValue = 10000;
texture gTexture0;
texture gControlTexture;
texture gNormalMap;
textureCUBE gLightCube;

GLSL_VERTEX BodyDepthVS
{
    in vec4 inPosition;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out float vDepth;
    void main()
    {
        vec4 clip = vec4(inPosition.xyz, 1.0) * gWorldMatrix;
        gl_Position = D3DPosition(clip);
        vUv = inTexCoord0;
        vDepth = clip.z;
    }
}

GLSL_VERTEX AddonDepthVS
{
    in vec4 inPosition;
    in float inTexCoord1;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out float vDepth;
    void main()
    {
        int copy = int(inTexCoord1 + 0.5);
        vec4 clip = (vec4(inPosition.xyz, 1.0) * gSkinMatrix[copy]) * gWorldMatrix;
        gl_Position = D3DPosition(clip);
        vUv = inTexCoord0 + gTweakArray[copy].xy;
        vDepth = clip.z;
    }
}

GLSL_PIXEL DepthPS
{
    in vec2 vUv;
    in float vDepth;
    out vec4 outColour;
    void main()
    {
        float grey = clamp(vDepth / gDepthValue, 0.0, 1.0);
        D3DAlphaTest(texture(gTexture0, vUv).a);
        outColour = vec4(grey, grey, grey, 1.0);
    }
}

// The shadows are not part of a depth picture: the copies are placed but draw nothing visible.
GLSL_VERTEX AddonShadowVS
{
    in vec4 inPosition;
    in float inTexCoord0;
    void main()
    {
        int copy = int(inTexCoord0 + 0.5);
        vec4 world = vec4(inPosition.xyz, 1.0) * gSkinMatrix[copy];
        world.y -= gTweakArray[copy].z;
        gl_Position = D3DPosition(world * gShadowMatrix);
    }
}

GLSL_PIXEL AddonShadowPS
{
    out vec4 outColour;
    void main()
    {
        outColour = vec4(gShadowColour.rgb, 0.0);
    }
}

technique Default
{
    pass P0 { VertexShader = BodyDepthVS; PixelShader = DepthPS; ZEnable = true; }
}

technique NormalMapped
{
    pass P0 { VertexShader = BodyDepthVS; PixelShader = DepthPS; ZEnable = true; }
}

technique Low
{
    pass P0 { VertexShader = BodyDepthVS; PixelShader = DepthPS; ZEnable = true; }
}

technique Skin
{
    pass P0 { VertexShader = BodyDepthVS; PixelShader = DepthPS; ZEnable = true; }
}

technique AddonLow
{
    pass P0 { VertexShader = AddonDepthVS; PixelShader = DepthPS; ZEnable = true; }
}

technique AddonDefault
{
    pass P0 { VertexShader = AddonDepthVS; PixelShader = DepthPS; ZEnable = true; }
}

technique AddonNormal
{
    pass P0 { VertexShader = AddonDepthVS; PixelShader = DepthPS; ZEnable = true; }
}

technique AddonShadow
{
    pass P0 { VertexShader = AddonShadowVS; PixelShader = AddonShadowPS; }
}
