// The grass effect of the movie depth mode: the tufts placed, turned and bent as "grass.fx"
// places them, drawn as an opaque grey of their clip-space depth over gDepthValue (the grass
// layer sets it to the MovieDepthValue tweak); the atlas's alpha still decides the alpha test.
// There is no light, fog or shadow.
float4x4 gWorldMatrix;
float4 gGrassVector = {1, 0, 0, 0};
float4 gWindVector[8];
float4 gLightColour = {1, 1, 1, 1};
float4x4 gShadowTrans;
float4x4 gShadowWorld;
float4 gViewDepthProj;
float gOneOverFogEndMinusStart = 0.0001;
float gFogEnd = 10000;
float gDepthValue = 10000;
texture gTexture;
texture gShadowTexture;

GLSL_VERTEX GrassDepthVS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    out vec2 vUv;
    out float vDepth;
    void main()
    {
        float side = inTexCoord0.x;
        float height = inTexCoord0.y;
        vec3 centre = inPosition.xyz;
        int gust = int(mod(floor(centre.x / 32.0) + 3.0 * floor(-centre.z / 32.0), 8.0));
        vec3 p = centre + vec3(gGrassVector.x, 0.0, gGrassVector.z) * side;
        p += gWindVector[gust].xyz * height;
        vec4 clip = vec4(p, 1.0) * gWorldMatrix;
        gl_Position = D3DPosition(clip);
        vUv = inTexCoord0.zw;
        vDepth = clip.z;
    }
}

GLSL_PIXEL GrassDepthPS
{
    in vec2 vUv;
    in float vDepth;
    out vec4 outColour;
    void main()
    {
        float grey = clamp(vDepth / gDepthValue, 0.0, 1.0);
        D3DAlphaTest(texture(gTexture, vUv).a);
        outColour = vec4(grey, grey, grey, 1.0);
    }
}

technique Grass
{
    pass P0
    {
        VertexShader = GrassDepthVS;
        PixelShader = GrassDepthPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        AlphaTestEnable = true;
        AlphaFunc = GreaterEqual;
        CullMode = None;
    }
}
