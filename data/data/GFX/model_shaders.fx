// The model effect: what a Granny model (a ".gr2" file) is drawn with when it is given an effect.
// It holds the 14 techniques every model effect must have, in four families (plain, normal-
// mapped, normal-mapped without a normal map, vertex-lit), each lit or prelit (drawn without the
// lights) and opaque or alpha-blended. The model skins its vertices on the processor, so the
// vertex programs only place them: gWorldMatrix is world x view x projection, gNormalMatrix the
// world matrix. Lighting is the world light (gLightVector points towards it), a fill light from
// the other side and the ambient colour; fog is linear over the view depth the model hands over
// as gViewDepthProj. Opaque techniques leave blending and depth writes to the model's draw, which
// draws additive textures with them too.
float4x4 gWorldMatrix;
float4x4 gNormalMatrix;
float4 gViewDepthProj;
float gOneOverFogEndMinusStart = 0.0001;
float gFogEnd = 10000;
float4 gViewPosition;
float4 gLightVector = {0, -1, 0, 1};
float4 gLightColour = {1, 1, 1, 1};
float4 gFillLightColour = {0, 0, 0, 1};
float4 gAmbient = {0.5, 0.5, 0.5, 1};
texture gTexture0;
texture gNormalMap;
texture gControlTexture;
textureCUBE gLightCube;

GLSL_VERTEX LitVS
{
    in vec4 inPosition;
    in vec3 inNormal;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out vec3 vNormal;
    out float vFog;
    void main()
    {
        vec4 world = inPosition * gNormalMatrix;
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vNormal = (vec4(inNormal, 0.0) * gNormalMatrix).xyz;
        vUv = inTexCoord0;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

GLSL_PIXEL LitPS
{
    in vec2 vUv;
    in vec3 vNormal;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec3 n = normalize(vNormal);
        float facing = dot(n, gLightVector.xyz);
        vec3 light = gAmbient.rgb + gLightColour.rgb * max(facing, 0.0) +
                     gFillLightColour.rgb * max(-facing, 0.0);
        vec4 colour = texture(gTexture0, vUv);
        outColour = D3DPixel(vec4(colour.rgb * light, colour.a), vFog);
    }
}

GLSL_PIXEL PrelitPS
{
    in vec2 vUv;
    in vec3 vNormal;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        outColour = D3DPixel(texture(gTexture0, vUv), vFog);
    }
}

GLSL_VERTEX NormalMappedVS
{
    in vec4 inPosition;
    in vec3 inNormal;
    in vec3 inTangent;
    in vec3 inBinormal;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out vec3 vNormal;
    out vec3 vTangent;
    out vec3 vBinormal;
    out vec3 vToEye;
    out float vFog;
    void main()
    {
        vec4 world = inPosition * gNormalMatrix;
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vNormal = (vec4(inNormal, 0.0) * gNormalMatrix).xyz;
        vTangent = (vec4(inTangent, 0.0) * gNormalMatrix).xyz;
        vBinormal = (vec4(inBinormal, 0.0) * gNormalMatrix).xyz;
        vToEye = gViewPosition.xyz - world.xyz;
        vUv = inTexCoord0;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

// The normal map's texels are tangent-space normals; the FX map's red is the shine of the
// surface and its green how much of the environment cube it reflects.
GLSL_PIXEL NormalMappedPS
{
    in vec2 vUv;
    in vec3 vNormal;
    in vec3 vTangent;
    in vec3 vBinormal;
    in vec3 vToEye;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec3 m = texture(gNormalMap, vUv).xyz * 2.0 - 1.0;
        vec3 n = normalize(vTangent * m.x + vBinormal * m.y + vNormal * m.z);
        vec3 eye = normalize(vToEye);
        vec4 control = texture(gControlTexture, vUv);
        float facing = dot(n, gLightVector.xyz);
        vec3 light = gAmbient.rgb + gLightColour.rgb * max(facing, 0.0) +
                     gFillLightColour.rgb * max(-facing, 0.0);
        float shine = pow(max(dot(reflect(-gLightVector.xyz, n), eye), 0.0), 16.0) * control.r;
        vec3 mirrored = texture(gLightCube, reflect(-eye, n)).rgb * control.g;
        vec4 colour = texture(gTexture0, vUv);
        vec3 lit = colour.rgb * light + gLightColour.rgb * shine + mirrored;
        outColour = D3DPixel(vec4(lit, colour.a), vFog);
    }
}

GLSL_VERTEX VertexLitVS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    in vec2 inTexCoord1;
    out vec2 vUv;
    out vec4 vColour;
    out float vFog;
    void main()
    {
        vec4 world = inPosition * gNormalMatrix;
        gl_Position = D3DPosition(inPosition * gWorldMatrix);
        vColour = inTexCoord0;
        vUv = inTexCoord1;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

// Vertex-lit models carry their light in their colours: lit, the world's ambient and light
// colours tint them; prelit, they are drawn as they are.
GLSL_PIXEL VertexLitPS
{
    in vec2 vUv;
    in vec4 vColour;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec4 colour = texture(gTexture0, vUv) * vec4(vColour.rgb, 1.0);
        vec3 tint = min(gAmbient.rgb + gLightColour.rgb * 0.5, vec3(1.0));
        outColour = D3DPixel(vec4(colour.rgb * tint, colour.a), vFog);
    }
}

GLSL_PIXEL VertexLitPrelitPS
{
    in vec2 vUv;
    in vec4 vColour;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        outColour = D3DPixel(texture(gTexture0, vUv) * vec4(vColour.rgb, 1.0), vFog);
    }
}

technique Default
{
    pass P0 { VertexShader = LitVS; PixelShader = LitPS; ZEnable = true; }
}

technique DefaultAlpha
{
    pass P0
    {
        VertexShader = LitVS;
        PixelShader = LitPS;
        ZEnable = true;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
    }
}

technique DefaultPrelit
{
    pass P0 { VertexShader = LitVS; PixelShader = PrelitPS; ZEnable = true; }
}

technique DefaultAlphaPrelit
{
    pass P0
    {
        VertexShader = LitVS;
        PixelShader = PrelitPS;
        ZEnable = true;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
    }
}

technique NormalMapped
{
    pass P0 { VertexShader = NormalMappedVS; PixelShader = NormalMappedPS; ZEnable = true; }
}

technique NormalMappedAlpha
{
    pass P0
    {
        VertexShader = NormalMappedVS;
        PixelShader = NormalMappedPS;
        ZEnable = true;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
    }
}

// A normal-mapped model's group whose texture has no normal map: its per-vertex normals.
technique NormalMappedNoNormal
{
    pass P0 { VertexShader = LitVS; PixelShader = LitPS; ZEnable = true; }
}

technique NormalMappedNoNormalAlpha
{
    pass P0
    {
        VertexShader = LitVS;
        PixelShader = LitPS;
        ZEnable = true;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
    }
}

technique NormalMappedNoNormalPrelit
{
    pass P0 { VertexShader = LitVS; PixelShader = PrelitPS; ZEnable = true; }
}

technique NormalMappedNoNormalAlphaPrelit
{
    pass P0
    {
        VertexShader = LitVS;
        PixelShader = PrelitPS;
        ZEnable = true;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
    }
}

technique VertexLit
{
    pass P0 { VertexShader = VertexLitVS; PixelShader = VertexLitPS; ZEnable = true; }
}

technique VertexLitAlpha
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPS;
        ZEnable = true;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
    }
}

technique VertexLitPrelit
{
    pass P0 { VertexShader = VertexLitVS; PixelShader = VertexLitPrelitPS; ZEnable = true; }
}

technique VertexLitPrelitAlpha
{
    pass P0
    {
        VertexShader = VertexLitVS;
        PixelShader = VertexLitPrelitPS;
        ZEnable = true;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = false;
    }
}
