// The squad effect: what the men of every squad, their weapons and their shields are drawn with.
// The bodies arrive posed, turned and placed on the processor, in world space, so their vertex
// programs only project them by gWorldMatrix (view x projection). The weapons and shields
// arrive as 48 copies of one attachment mesh, each vertex tagged with its copy number: copy c is
// placed by gSkinMatrix[c] (the man's attachment transform followed by his placement) and its
// texture coordinate moved by gTweakArray[c].xy (his texture variant), gTweakArray[c].z being
// the height of the man's feet.
//
// Lighting: the squad light (gLightVector points towards it), a fill light from the other side
// and the ambient colour. The FX ("control") texture's red is how much a surface shines and its
// green how much of the environment cube it mirrors. Fog is linear over the view depth
// (gViewDepthProj), applied through the device's fog state.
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
// The colour texture comes first, so that it samples through sampler 0, which carries the
// squad pass's mip bias.
texture gTexture0;
texture gControlTexture;
texture gNormalMap;
textureCUBE gLightCube;

GLSL_VERTEX BodyVS
{
    in vec4 inPosition;
    in vec3 inNormal;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out vec3 vNormal;
    out vec3 vToEye;
    out float vFog;
    void main()
    {
        vec4 world = vec4(inPosition.xyz, 1.0);
        gl_Position = D3DPosition(world * gWorldMatrix);
        vNormal = inNormal;
        vToEye = gViewPosition.xyz - world.xyz;
        vUv = inTexCoord0;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

GLSL_PIXEL BodyPS
{
    in vec2 vUv;
    in vec3 vNormal;
    in vec3 vToEye;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        vec3 n = normalize(vNormal);
        vec3 eye = normalize(vToEye);
        vec4 control = texture(gControlTexture, vUv);
        float facing = dot(n, gLightVector.xyz);
        vec3 light = gAmbient.rgb + gLightColour.rgb * max(facing, 0.0) +
                     gFillLightColour.rgb * max(-facing, 0.0);
        float shine = pow(max(dot(reflect(-gLightVector.xyz, n), eye), 0.0), 12.0) * control.r;
        vec3 mirrored = texture(gLightCube, reflect(-eye, n)).rgb * control.g * 0.5;
        vec4 colour = texture(gTexture0, vUv);
        vec3 lit = colour.rgb * light + gLightColour.rgb * shine + mirrored;
        outColour = D3DPixel(vec4(lit, colour.a), vFog);
    }
}

// The far squads: the light is worked out per vertex and the FX texture is not read.
GLSL_VERTEX LowVS
{
    in vec4 inPosition;
    in vec3 inNormal;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out vec3 vLight;
    out float vFog;
    void main()
    {
        vec4 world = vec4(inPosition.xyz, 1.0);
        gl_Position = D3DPosition(world * gWorldMatrix);
        float facing = dot(normalize(inNormal), gLightVector.xyz);
        vLight = gAmbient.rgb + gLightColour.rgb * max(facing, 0.0) +
                 gFillLightColour.rgb * max(-facing, 0.0);
        vUv = inTexCoord0;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

GLSL_PIXEL LowPS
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
        vec4 world = vec4(inPosition.xyz, 1.0);
        gl_Position = D3DPosition(world * gWorldMatrix);
        vNormal = inNormal;
        vTangent = inTangent;
        vBinormal = inBinormal;
        vToEye = gViewPosition.xyz - world.xyz;
        vUv = inTexCoord0;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

// The normal map's texels are tangent-space normals.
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

// Copy c of an attachment: placed by gSkinMatrix[c], its texture moved by gTweakArray[c].xy.
GLSL_VERTEX AddonVS
{
    in vec4 inPosition;
    in float inTexCoord1;
    in vec3 inNormal;
    in vec2 inTexCoord0;
    out vec2 vUv;
    out vec3 vNormal;
    out vec3 vToEye;
    out float vFog;
    void main()
    {
        int copy = int(inTexCoord1 + 0.5);
        mat4 skin = gSkinMatrix[copy];
        vec4 world = vec4(inPosition.xyz, 1.0) * skin;
        gl_Position = D3DPosition(world * gWorldMatrix);
        vNormal = (vec4(inNormal, 0.0) * skin).xyz;
        vToEye = gViewPosition.xyz - world.xyz;
        vUv = inTexCoord0 + gTweakArray[copy].xy;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

GLSL_VERTEX AddonNormalVS
{
    in vec4 inPosition;
    in float inTexCoord1;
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
        int copy = int(inTexCoord1 + 0.5);
        mat4 skin = gSkinMatrix[copy];
        vec4 world = vec4(inPosition.xyz, 1.0) * skin;
        gl_Position = D3DPosition(world * gWorldMatrix);
        vNormal = (vec4(inNormal, 0.0) * skin).xyz;
        vTangent = (vec4(inTangent, 0.0) * skin).xyz;
        vBinormal = (vec4(inBinormal, 0.0) * skin).xyz;
        vToEye = gViewPosition.xyz - world.xyz;
        vUv = inTexCoord0 + gTweakArray[copy].xy;
        vFog = clamp((gFogEnd - dot(world, gViewDepthProj)) * gOneOverFogEndMinusStart, 0.0, 1.0);
    }
}

// A cheaper attachment light: no shine and no mirrored environment.
GLSL_PIXEL AddonLowPS
{
    in vec2 vUv;
    in vec3 vNormal;
    in vec3 vToEye;
    in float vFog;
    out vec4 outColour;
    void main()
    {
        float facing = dot(normalize(vNormal), gLightVector.xyz);
        vec3 light = gAmbient.rgb + gLightColour.rgb * max(facing, 0.0) +
                     gFillLightColour.rgb * max(-facing, 0.0);
        vec4 colour = texture(gTexture0, vUv);
        outColour = D3DPixel(vec4(colour.rgb * light, colour.a), vFog);
    }
}

// The attachments' shadows: the copies placed as above, brought down by the height of the man's
// feet (as the bodies' shadow copies are), projected by gShadowMatrix (the transforms the shadow
// hook has set, which the squad's shadow redraw hands over). The hook sets the depth and blending
// states of its shadow texture, so the pass sets none.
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
        outColour = gShadowColour;
    }
}

technique Default
{
    pass P0 { VertexShader = BodyVS; PixelShader = BodyPS; ZEnable = true; }
}

technique NormalMapped
{
    pass P0 { VertexShader = NormalMappedVS; PixelShader = NormalMappedPS; ZEnable = true; }
}

technique Low
{
    pass P0 { VertexShader = LowVS; PixelShader = LowPS; ZEnable = true; }
}

technique Skin
{
    pass P0 { VertexShader = BodyVS; PixelShader = BodyPS; ZEnable = true; }
}

technique AddonLow
{
    pass P0 { VertexShader = AddonVS; PixelShader = AddonLowPS; ZEnable = true; }
}

technique AddonDefault
{
    pass P0 { VertexShader = AddonVS; PixelShader = BodyPS; ZEnable = true; }
}

technique AddonNormal
{
    pass P0 { VertexShader = AddonNormalVS; PixelShader = NormalMappedPS; ZEnable = true; }
}

technique AddonShadow
{
    pass P0 { VertexShader = AddonShadowVS; PixelShader = AddonShadowPS; }
}
