// The battle map effect: what a battle map's model is drawn with. The ground (MapShader) is the
// map's wash texture (its colour texture, or the terrain picture) spread over the whole map by
// gWashScale and lit by the ground's baked vertex colours; the sky dome (SkyShader) is its own
// texture without light or fog; the water (WaterShader) is a blended surface rippled by the
// shared water normal map, moving with gTick. The named techniques every model effect has draw
// any other mesh of a map model as a vertex-lit mesh of its texture.
//
// The model places its vertices on the processor: gWorldMatrix is world x view x projection,
// gNormalMatrix the world matrix. Fog is linear over the view depth (gViewDepthProj).
float4x4 gWorldMatrix;
float4x4 gNormalMatrix;
float4 gViewDepthProj;
float gOneOverFogEndMinusStart = 0.0001;
float gFogEnd = 10000;
float4 gViewPosition;
float4 gLightVector = {0, 1, 0, 1};
float4 gLightColour = {1, 1, 1, 1};
float4 gWashScale = {0.0001, 0.0001, 0, 0};
float gTick;
float4x4 gShadowMatrix;
texture gTexture0;
texture gWashTexture;
texture gWaterNormal;
texture gNormalMap;
textureCUBE gLightCube;

GLSL_VERTEX VertexLitVS
{
    in vec4 inPosition;
    in vec4 inColor0;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out vec3 vLight;
    out float vFog;
    void main()
    {
        vec4 world = inPosition * gNormalMatrix;
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vUv = inTexCoord0;
        vLight = inColor0.rgb;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

GLSL_PIXEL VertexLitPS
{
    in vec2 vUv;
    in vec3 vLight;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec4 colour = texture(gTexture0, vUv);
        outColour = D3DPixel(vec4(colour.rgb * vLight, colour.a), vFog);
    }
}

GLSL_PIXEL PrelitPS
{
    in vec2 vUv;
    in vec3 vLight;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        outColour = D3DPixel(texture(gTexture0, vUv), vFog);
    }
}

// The ground: the wash at the world point, lit by the baked light (stored at 0.8 so that full
// sun fits a colour channel).
GLSL_VERTEX MapVS
{
    in vec4 inPosition;
    in vec4 inColor0;
    out vec2 vWash;
    out vec3 vLight;
    out float vFog;
    void main()
    {
        vec4 world = inPosition * gNormalMatrix;
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vWash = vec2(world.x, -world.z) * gWashScale.xy;
        vLight = inColor0.rgb * 1.25;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

GLSL_PIXEL MapPS
{
    in vec2 vWash;
    in vec3 vLight;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec3 wash = texture(gWashTexture, vWash).rgb;
        outColour = D3DPixel(vec4(wash * vLight, 1.0), vFog);
    }
}

GLSL_VERTEX SkyVS
{
    in vec4 inPosition;
    in vec2 inTexCoord0;
    out vec2 vUv;
    void main()
    {
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vUv = inTexCoord0;
    }
}

GLSL_PIXEL SkyPS
{
    in vec2 vUv;
    out vec4 outColour;
    void main()
    {
        outColour = D3DPixel(texture(gTexture0, vUv), 1.0);
    }
}

GLSL_VERTEX WaterVS
{
    in vec4 inPosition;
    in vec4 inColor0;
    out vec3 vWorld;
    out vec3 vTint;
    out float vFog;
    void main()
    {
        vec4 world = inPosition * gNormalMatrix;
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vWorld = world.xyz;
        vTint = inColor0.rgb;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

// Two layers of ripples drifting apart; the bed shows through where the water is seen from
// above, the sky's light where it is seen at a low angle, with the sun's glint on top.
GLSL_PIXEL WaterPS
{
    in vec3 vWorld;
    in vec3 vTint;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec2 at = vec2(vWorld.x, -vWorld.z);
        vec3 a = texture(gWaterNormal, at / 700.0 + vec2(gTick * 3.0, gTick * 1.5)).rgb;
        vec3 b = texture(gWaterNormal, at / 430.0 - vec2(gTick * 2.0, gTick * 3.5)).rgb;
        vec3 ripple = normalize((a + b) - 1.0);
        vec3 normal = normalize(vec3(ripple.x, ripple.z * 4.0, -ripple.y));
        vec3 toEye = normalize(gViewPosition.xyz - vWorld);
        float facing = clamp(dot(normal, toEye), 0.0, 1.0);
        float fresnel = pow(1.0 - facing, 3.0);
        vec3 bed = texture(gWashTexture, at * gWashScale.xy).rgb * vTint;
        vec3 sky = vec3(0.62, 0.72, 0.84) * gLightColour.rgb;
        vec3 halfway = normalize(gLightVector.xyz + toEye);
        float glint = pow(clamp(dot(normal, halfway), 0.0, 1.0), 80.0);
        vec3 colour = mix(bed, sky, 0.35 + 0.5 * fresnel) + glint * gLightColour.rgb;
        outColour = D3DPixel(vec4(colour, 0.55 + 0.4 * fresnel), vFog);
    }
}

technique MapShader
{
    pass P0
    {
        VertexShader = MapVS;
        PixelShader = MapPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = None;
    }
}

technique SkyShader
{
    pass P0
    {
        VertexShader = SkyVS;
        PixelShader = SkyPS;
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
        VertexShader = WaterVS;
        PixelShader = WaterPS;
        ZEnable = true;
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        CullMode = None;
    }
}

// The named techniques of every model effect.

technique Default
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        CullMode = None;
    }
}

technique DefaultAlpha
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}

technique DefaultPrelit
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = PrelitPS;
        CullMode = None;
    }
}

technique DefaultAlphaPrelit
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = PrelitPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}

technique NormalMapped
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        CullMode = None;
    }
}

technique NormalMappedAlpha
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}

technique NormalMappedNoNormal
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        CullMode = None;
    }
}

technique NormalMappedNoNormalAlpha
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}

technique NormalMappedNoNormalPrelit
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = PrelitPS;
        CullMode = None;
    }
}

technique NormalMappedNoNormalAlphaPrelit
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = PrelitPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}

technique VertexLit
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        CullMode = None;
    }
}

technique VertexLitAlpha
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}

technique VertexLitPrelit
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = PrelitPS;
        CullMode = None;
    }
}

technique VertexLitPrelitAlpha
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = PrelitPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
        CullMode = None;
    }
}
