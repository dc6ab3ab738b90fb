// The grass effect: every tuft of a battle map is four corners at its centre on the ground; the
// vertex program spreads each corner sideways along gGrassVector (the camera's right in the
// ground plane) by its side offset and bends it by one of the eight wind vectors times its bend,
// the vector chosen by the tuft's square. The tuft's picture comes from the atlas at the corner's u
// and v, tinted by the ground colour under it and the world light; alpha-tested at the device's
// reference. Fog is linear over the view depth (gViewDepthProj). With a shadow transform set,
// the battle view's shadow texture darkens the grass in the shadows.
//
// Corner inputs: inTexCoord0 = (side offset, bend, u, v), inColor0 the ground colour.
float4x4 gWorldMatrix;
float4 gGrassVector = {1, 0, 0, 0};
float4 gWindVector[8];
float4 gLightColour = {1, 1, 1, 1};
float4x4 gShadowTrans;
float4x4 gShadowWorld;
float4 gViewDepthProj;
float gOneOverFogEndMinusStart = 0.0001;
float gFogEnd = 10000;
texture gTexture;
texture gShadowTexture;

GLSL_VERTEX GrassVS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    in vec4 inColor0;
    out vec2 vUv;
    out vec3 vColour;
    out vec4 vShadow;
    out float vFog;
    void main()
    {
        float side = inTexCoord0.x;
        float height = inTexCoord0.y;
        vec3 centre = inPosition.xyz;
        int gust = int(mod(floor(centre.x / 32.0) + 3.0 * floor(-centre.z / 32.0), 8.0));
        vec3 p = centre + vec3(gGrassVector.x, 0.0, gGrassVector.z) * side;
        p += gWindVector[gust].xyz * height;
        vec4 world = vec4(p, 1.0);
        gl_Position = D3DPosition(world * gWorldMatrix);
        vUv = inTexCoord0.zw;
        vColour = inColor0.rgb * gLightColour.rgb * 1.25;
        vShadow = (world * gShadowWorld) * gShadowTrans;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

GLSL_PIXEL GrassPS
{
    in vec2 vUv;
    in vec3 vColour;
    in vec4 vShadow;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec4 picture = texture(gTexture, vUv);
        vec3 colour = picture.rgb * vColour;
        if (gShadowTrans[3][3] != 0.0 && vShadow.w > 0.0)
        {
            colour *= texture(gShadowTexture, vShadow.xy / vShadow.w).rgb;
        }
        outColour = D3DPixel(vec4(colour, picture.a), vFog);
    }
}

technique Grass
{
    pass P0
    {
        VertexShader = GrassVS;
        PixelShader = GrassPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        AlphaTestEnable = true;
        AlphaFunc = GreaterEqual;
        CullMode = None;
    }
}
