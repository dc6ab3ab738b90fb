// The tree effect: branches, fronds, leaf cards, leaf meshes and billboards of the forest, each
// tree placed by its instance constants (position, rotation, scale) and swayed by the forest's
// wind matrices. The forest draws with this file twice: as "Data/Shaders/SpeedTree.fx" into the
// frame, and as "Data/Shaders/ShadowSpeedTree.fx" (the same file with gTreeEffectMode = 1) flat
// in the shadow colour into the battle view's shadow texture; "Data/DepthShaders/SpeedTree.fx"
// (gTreeEffectMode = 2) draws the grey depth of the movie depth mode. datagen writes the two
// variants from this file.
float gTreeEffectMode = 0;

float4x4 g_mModelViewProj;
float4x4 g_mShadowProjection;
float4 gAmbientLightColour;
float4 g_vLightDir = {0.577, 0.577, 0.577, 0};
float4 g_vLightDiffuse = {1, 1, 1, 1};
float4 g_vFogColor = {1, 1, 1, 1};
float4 g_vFogParams = {1000, 19000, 18000, 0};
float g_fNumWindMatrices = 1;
float4x4 g_amWindMatrices[16];
float4 g_vSelfShadowMotion;
float4 g_vTreePos;
float4 g_vTreeRotationTrig = {0, 1, 0, 0};
float g_fTreeScale = 1;
float g_fWindMatrixOffset;
float4 g_vMaterialAmbient = {0.5, 0.5, 0.5, 1};
float4 g_vMaterialDiffuse = {1, 1, 1, 1};
float g_fDiffuseScale = 1;
float4 g_avLeafAngles[32];
float4 g_vLeafAngleScalars = {1, 1, 0, 0};
float g_fLeafLightingAdjust = 0.5;
float4 g_vCameraAngles;
float4 g_vCameraAzimuthTrig = {0, 1, 0, 0};
float g_fSpecialAzimuth;
float4x4 g_amBBNormals;
float4x4 g_amBBBinormals;
float4x4 g_amBBTangents;
float4 g_v360TexCoords[64];
float g_fBillboardLightAdjust;
float gDepthValue = 10000;
texture g_tBranchDiffuseMap;
texture g_tBranchNormalMap;
texture g_tSelfShadowMap;
texture g_tCompositeDiffuseLeafMap;
texture g_tCompositeNormalLeafMap;
texture g_tBillboardDiffuseMap;
texture g_tBillboardNormalMap;

GLSL_VERTEX BranchVS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    in vec4 inTexCoord1;
    out vec2 vTexCoord;
    out vec2 vShadowCoord;
    out vec3 vLight;
    out float vFog;
    out float vDepth;

    // The packed wind value: the matrix index scaled into 0 to 10, plus the weight x 0.98.
    vec3 Sway(vec3 p, float packedWind)
    {
        float scaled = floor(packedWind);
        float weight = (packedWind - scaled) / 0.98;
        float n = max(g_fNumWindMatrices, 1.0);
        float index = mod(ceil(scaled * n / 10.0 - 0.001) + g_fWindMatrixOffset, n);
        vec3 bent = (vec4(p, 1.0) * g_amWindMatrices[int(index)]).xyz;
        return mix(p, bent, weight);
    }
    vec3 Turn(vec3 p)
    {
        return vec3(p.x * g_vTreeRotationTrig.y + p.z * g_vTreeRotationTrig.x, p.y,
                    p.x * g_vTreeRotationTrig.z + p.z * g_vTreeRotationTrig.y);
    }
    void main()
    {
        vec3 local = Sway(Sway(inPosition.xyz, inTexCoord1.z), inTexCoord1.w);
        vec4 world = vec4(Turn(local) * g_fTreeScale + g_vTreePos.xyz, 1.0);
        if (gTreeEffectMode == 1.0)
        {
            world = g_mShadowProjection * world;
        }
        vec4 clip = g_mModelViewProj * world;
        gl_Position = D3DPosition(clip);
        vec3 normal = normalize(Turn(inTexCoord0.xyz));
        float diffuse = max(dot(normal, g_vLightDir.xyz), 0.0) * g_fDiffuseScale;
        vLight = g_vMaterialAmbient.rgb + gAmbientLightColour.rgb +
                 diffuse * g_vLightDiffuse.rgb * g_vMaterialDiffuse.rgb;
        vTexCoord = inTexCoord1.xy;
        vShadowCoord = vec2(inPosition.w, inTexCoord0.w) + g_vSelfShadowMotion.xy;
        vFog = clamp((g_vFogParams.y - clip.w) / max(g_vFogParams.z, 1.0), 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX FrondVS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    in vec4 inTexCoord1;
    out vec2 vTexCoord;
    out vec2 vShadowCoord;
    out vec3 vLight;
    out float vFog;
    out float vDepth;

    vec3 Sway(vec3 p, float packedWind)
    {
        float scaled = floor(packedWind);
        float weight = (packedWind - scaled) / 0.98;
        float n = max(g_fNumWindMatrices, 1.0);
        float index = mod(ceil(scaled * n / 10.0 - 0.001) + g_fWindMatrixOffset, n);
        vec3 bent = (vec4(p, 1.0) * g_amWindMatrices[int(index)]).xyz;
        return mix(p, bent, weight);
    }
    vec3 Turn(vec3 p)
    {
        return vec3(p.x * g_vTreeRotationTrig.y + p.z * g_vTreeRotationTrig.x, p.y,
                    p.x * g_vTreeRotationTrig.z + p.z * g_vTreeRotationTrig.y);
    }
    void main()
    {
        vec3 local = Sway(Sway(inPosition.xyz, inTexCoord1.z), inTexCoord1.w);
        vec4 world = vec4(Turn(local) * g_fTreeScale + g_vTreePos.xyz, 1.0);
        if (gTreeEffectMode == 1.0)
        {
            world = g_mShadowProjection * world;
        }
        vec4 clip = g_mModelViewProj * world;
        gl_Position = D3DPosition(clip);
        vec3 normal = normalize(Turn(inTexCoord0.xyz));
        // Fronds are thin: they take the light from either face.
        float diffuse = abs(dot(normal, g_vLightDir.xyz)) * g_fDiffuseScale;
        vLight = g_vMaterialAmbient.rgb + gAmbientLightColour.rgb +
                 diffuse * g_vLightDiffuse.rgb * g_vMaterialDiffuse.rgb;
        vTexCoord = inTexCoord1.xy;
        vShadowCoord = vec2(inPosition.w, inTexCoord0.w) + g_vSelfShadowMotion.xy;
        vFog = clamp((g_vFogParams.y - clip.w) / max(g_vFogParams.z, 1.0), 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX LeafCardVS
{
    in vec4 inPosition;
    in vec3 inNormal;
    in vec4 inTexCoord0;
    in vec4 inTexCoord1;
    in vec4 inTexCoord2;
    out vec2 vTexCoord;
    out vec3 vLight;
    out float vFog;
    out float vDepth;

    vec3 Sway(vec3 p, float packedWind)
    {
        float scaled = floor(packedWind);
        float weight = (packedWind - scaled) / 0.98;
        float n = max(g_fNumWindMatrices, 1.0);
        float index = mod(ceil(scaled * n / 10.0 - 0.001) + g_fWindMatrixOffset, n);
        vec3 bent = (vec4(p, 1.0) * g_amWindMatrices[int(index)]).xyz;
        return mix(p, bent, weight);
    }
    vec3 Turn(vec3 p)
    {
        return vec3(p.x * g_vTreeRotationTrig.y + p.z * g_vTreeRotationTrig.x, p.y,
                    p.x * g_vTreeRotationTrig.z + p.z * g_vTreeRotationTrig.y);
    }
    void main()
    {
        int corner = int(inPosition.w + 0.5);
        vec2 offset = vec2((corner == 0 || corner == 3) ? 0.5 : -0.5, corner < 2 ? 0.5 : -0.5);
        offset = (offset - inTexCoord1.zw) * inTexCoord1.xy;
        vec4 angles = g_avLeafAngles[clamp(int(inTexCoord2.z), 0, 31)];
        float turn = inTexCoord2.x + angles.x * g_vLeafAngleScalars.x +
                     angles.y * g_vLeafAngleScalars.y * 0.5;
        offset = vec2(offset.x * cos(turn) - offset.y * sin(turn),
                      offset.x * sin(turn) + offset.y * cos(turn));
        float azimuth = g_vCameraAngles.x;
        float pitch = g_vCameraAngles.y;
        vec3 right = vec3(sin(azimuth), 0.0, cos(azimuth));
        vec3 forward = vec3(cos(pitch) * cos(azimuth), sin(pitch), -cos(pitch) * sin(azimuth));
        vec3 up = cross(right, forward);
        vec3 centre = Sway(Sway(inPosition.xyz, inTexCoord0.z), inTexCoord0.w);
        vec3 world = Turn(centre) * g_fTreeScale + g_vTreePos.xyz +
                     (right * offset.x + up * offset.y) * g_fTreeScale;
        vec4 position = vec4(world, 1.0);
        if (gTreeEffectMode == 1.0)
        {
            position = g_mShadowProjection * position;
        }
        vec4 clip = g_mModelViewProj * position;
        gl_Position = D3DPosition(clip);
        vec3 normal = normalize(Turn(inNormal));
        float diffuse = mix(0.6, max(dot(normal, g_vLightDir.xyz), 0.0), g_fLeafLightingAdjust);
        vLight = (g_vMaterialAmbient.rgb + gAmbientLightColour.rgb +
                  diffuse * g_fDiffuseScale * g_vLightDiffuse.rgb * g_vMaterialDiffuse.rgb) *
                 (0.75 + 0.25 * inTexCoord2.w);
        vTexCoord = inTexCoord0.xy;
        vFog = clamp((g_vFogParams.y - clip.w) / max(g_vFogParams.z, 1.0), 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX LeafMeshVS
{
    in vec4 inPosition;
    in vec3 inNormal;
    in vec4 inTexCoord0;
    in vec3 inTexCoord1;
    in vec3 inTexCoord2;
    in vec4 inTexCoord3;
    out vec2 vTexCoord;
    out vec3 vLight;
    out float vFog;
    out float vDepth;

    vec3 Sway(vec3 p, float packedWind)
    {
        float scaled = floor(packedWind);
        float weight = (packedWind - scaled) / 0.98;
        float n = max(g_fNumWindMatrices, 1.0);
        float index = mod(ceil(scaled * n / 10.0 - 0.001) + g_fWindMatrixOffset, n);
        vec3 bent = (vec4(p, 1.0) * g_amWindMatrices[int(index)]).xyz;
        return mix(p, bent, weight);
    }
    vec3 Turn(vec3 p)
    {
        return vec3(p.x * g_vTreeRotationTrig.y + p.z * g_vTreeRotationTrig.x, p.y,
                    p.x * g_vTreeRotationTrig.z + p.z * g_vTreeRotationTrig.y);
    }
    void main()
    {
        // The leaf's frame: rows x and z given, row y their cross product.
        vec3 rowX = inTexCoord1;
        vec3 rowZ = inTexCoord2;
        vec3 rowY = cross(rowZ, rowX);
        vec4 angles = g_avLeafAngles[clamp(int(inTexCoord0.z), 0, 31)];
        float rock = angles.x * g_vLeafAngleScalars.x;
        vec3 m = inPosition.xyz;
        m = vec3(m.x, m.y * cos(rock) - m.z * sin(rock), m.y * sin(rock) + m.z * cos(rock));
        vec3 offset = vec3(dot(rowX, m), dot(rowY, m), dot(rowZ, m));
        vec3 centre = Sway(Sway(inTexCoord3.xyz, inPosition.w), inTexCoord3.w);
        vec4 position = vec4(Turn(centre + offset) * g_fTreeScale + g_vTreePos.xyz, 1.0);
        if (gTreeEffectMode == 1.0)
        {
            position = g_mShadowProjection * position;
        }
        vec4 clip = g_mModelViewProj * position;
        gl_Position = D3DPosition(clip);
        vec3 normal = normalize(Turn(vec3(dot(rowX, inNormal), dot(rowY, inNormal), dot(rowZ, inNormal))));
        float diffuse = mix(0.6, abs(dot(normal, g_vLightDir.xyz)), g_fLeafLightingAdjust);
        vLight = (g_vMaterialAmbient.rgb + gAmbientLightColour.rgb +
                  diffuse * g_fDiffuseScale * g_vLightDiffuse.rgb * g_vMaterialDiffuse.rgb) *
                 (0.75 + 0.25 * inTexCoord0.w);
        vTexCoord = inTexCoord0.xy;
        vFog = clamp((g_vFogParams.y - clip.w) / max(g_vFogParams.z, 1.0), 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX Billboard1VS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    in vec4 inTexCoord1;
    in vec3 inTexCoord2;
    out vec2 vTexCoord;
    out vec3 vLight;
    out float vFog;
    out float vDepth;
    out float vAlphaScale;

    // Billboards1 (this program) shows the image nearest below the view's angle round the tree, Billboards2
    // the next one; each fades by its share, so that turning round a tree blends its images.
    void main()
    {
        float second = 0.0;
        int corner = int(inPosition.w + 0.5);
        float h = (corner == 0 || corner == 3) ? 0.5 : -0.5;
        float v = corner < 2 ? 1.0 : 0.0;
        float s = (corner == 1 || corner == 2) ? 1.0 : 0.0;
        float t = corner >= 2 ? 1.0 : 0.0;
        float scale = inTexCoord1.x;
        vec3 right = vec3(g_vCameraAzimuthTrig.z, 0.0, g_vCameraAzimuthTrig.y);
        vec3 world = inPosition.xyz + right * (h * inTexCoord0.x * scale) +
                     vec3(0.0, v * inTexCoord0.y * scale, 0.0);
        vec4 position = vec4(world, 1.0);
        if (gTreeEffectMode == 1.0)
        {
            position = g_mShadowProjection * position;
        }
        vec4 clip = g_mModelViewProj * position;
        gl_Position = D3DPosition(clip);
        float count = max(inTexCoord1.z, 1.0);
        float around = (g_fSpecialAzimuth - inTexCoord0.z) / 6.2831853;
        float step = fract(around) * count;
        float image = mod(floor(step) + second, count);
        vAlphaScale = (second > 0.5 ? fract(step) : 1.0 - fract(step)) * inTexCoord0.w;
        vec4 coords = g_v360TexCoords[clamp(int(inTexCoord1.y + image), 0, 63)];
        vTexCoord = vec2(coords.x - s * coords.z, coords.y - t * coords.w);
        float light = 1.0 - 0.35 * g_fBillboardLightAdjust;
        vLight = (g_vMaterialAmbient.rgb * 0.0 + vec3(0.55) + gAmbientLightColour.rgb) +
                 vec3(light * 0.5) * g_vLightDiffuse.rgb;
        vFog = clamp((g_vFogParams.y - clip.w) / max(g_vFogParams.z, 1.0), 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX Billboard2VS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    in vec4 inTexCoord1;
    in vec3 inTexCoord2;
    out vec2 vTexCoord;
    out vec3 vLight;
    out float vFog;
    out float vDepth;
    out float vAlphaScale;

    // The next image round the tree, faded by its share (see Billboard1VS).
    void main()
    {
        float second = 1.0;
        int corner = int(inPosition.w + 0.5);
        float h = (corner == 0 || corner == 3) ? 0.5 : -0.5;
        float v = corner < 2 ? 1.0 : 0.0;
        float s = (corner == 1 || corner == 2) ? 1.0 : 0.0;
        float t = corner >= 2 ? 1.0 : 0.0;
        float scale = inTexCoord1.x;
        vec3 right = vec3(g_vCameraAzimuthTrig.z, 0.0, g_vCameraAzimuthTrig.y);
        vec3 world = inPosition.xyz + right * (h * inTexCoord0.x * scale) +
                     vec3(0.0, v * inTexCoord0.y * scale, 0.0);
        vec4 position = vec4(world, 1.0);
        if (gTreeEffectMode == 1.0)
        {
            position = g_mShadowProjection * position;
        }
        vec4 clip = g_mModelViewProj * position;
        gl_Position = D3DPosition(clip);
        float count = max(inTexCoord1.z, 1.0);
        float around = (g_fSpecialAzimuth - inTexCoord0.z) / 6.2831853;
        float step = fract(around) * count;
        float image = mod(floor(step) + second, count);
        vAlphaScale = (second > 0.5 ? fract(step) : 1.0 - fract(step)) * inTexCoord0.w;
        vec4 coords = g_v360TexCoords[clamp(int(inTexCoord1.y + image), 0, 63)];
        vTexCoord = vec2(coords.x - s * coords.z, coords.y - t * coords.w);
        float light = 1.0 - 0.35 * g_fBillboardLightAdjust;
        vLight = (g_vMaterialAmbient.rgb * 0.0 + vec3(0.55) + gAmbientLightColour.rgb) +
                 vec3(light * 0.5) * g_vLightDiffuse.rgb;
        vFog = clamp((g_vFogParams.y - clip.w) / max(g_vFogParams.z, 1.0), 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_PIXEL BarkPS
{
    in vec2 vTexCoord;
    in vec2 vShadowCoord;
    in vec3 vLight;
    in float vFog;
    in float vDepth;
    out vec4 outColour;
    void main()
    {
        vec4 colour = texture(g_tBranchDiffuseMap, vTexCoord);
        colour.rgb *= vLight * texture(g_tSelfShadowMap, vShadowCoord).rgb;
        if (gTreeEffectMode == 1.0)
        {
            colour.rgb = g_vLightDir.rgb;
        }
        else if (gTreeEffectMode == 2.0)
        {
            colour.rgb = vec3(min(1.0, vDepth / gDepthValue));
        }
        else
        {
            colour.rgb = mix(g_vFogColor.rgb, colour.rgb, vFog);
        }
        outColour = D3DPixel(colour, 1.0);
    }
}

GLSL_PIXEL FrondPS
{
    in vec2 vTexCoord;
    in vec2 vShadowCoord;
    in vec3 vLight;
    in float vFog;
    in float vDepth;
    out vec4 outColour;
    void main()
    {
        vec4 colour = texture(g_tCompositeDiffuseLeafMap, vTexCoord);
        colour.rgb *= vLight * texture(g_tSelfShadowMap, vShadowCoord).rgb;
        if (gTreeEffectMode == 1.0)
        {
            colour.rgb = g_vLightDir.rgb;
        }
        else if (gTreeEffectMode == 2.0)
        {
            colour.rgb = vec3(min(1.0, vDepth / gDepthValue));
        }
        else
        {
            colour.rgb = mix(g_vFogColor.rgb, colour.rgb, vFog);
        }
        outColour = D3DPixel(colour, 1.0);
    }
}

GLSL_PIXEL LeafPS
{
    in vec2 vTexCoord;
    in vec3 vLight;
    in float vFog;
    in float vDepth;
    out vec4 outColour;
    void main()
    {
        vec4 colour = texture(g_tCompositeDiffuseLeafMap, vTexCoord);
        colour.rgb *= vLight;
        if (gTreeEffectMode == 1.0)
        {
            colour.rgb = g_vLightDir.rgb;
        }
        else if (gTreeEffectMode == 2.0)
        {
            colour.rgb = vec3(min(1.0, vDepth / gDepthValue));
        }
        else
        {
            colour.rgb = mix(g_vFogColor.rgb, colour.rgb, vFog);
        }
        outColour = D3DPixel(colour, 1.0);
    }
}

GLSL_PIXEL BillboardPS
{
    in vec2 vTexCoord;
    in vec3 vLight;
    in float vFog;
    in float vDepth;
    in float vAlphaScale;
    out vec4 outColour;
    void main()
    {
        vec4 colour = texture(g_tBillboardDiffuseMap, vTexCoord);
        colour.rgb *= vLight;
        colour.a *= vAlphaScale;
        if (gTreeEffectMode == 1.0)
        {
            colour.rgb = g_vLightDir.rgb;
        }
        else if (gTreeEffectMode == 2.0)
        {
            colour.rgb = vec3(min(1.0, vDepth / gDepthValue));
        }
        else
        {
            colour.rgb = mix(g_vFogColor.rgb, colour.rgb, vFog);
        }
        outColour = D3DPixel(colour, 1.0);
    }
}

technique Branches
{
    pass P0
    {
        VertexShader = BranchVS;
        PixelShader = BarkPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
    }
}

technique Fronds
{
    pass P0
    {
        VertexShader = FrondVS;
        PixelShader = FrondPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
    }
}

technique LeafCards
{
    pass P0
    {
        VertexShader = LeafCardVS;
        PixelShader = LeafPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
    }
}

technique LeafMeshes
{
    pass P0
    {
        VertexShader = LeafMeshVS;
        PixelShader = LeafPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
    }
}

technique Billboards1
{
    pass P0
    {
        VertexShader = Billboard1VS;
        PixelShader = BillboardPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = None;
    }
}

technique Billboards2
{
    pass P0
    {
        VertexShader = Billboard2VS;
        PixelShader = BillboardPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = None;
    }
}
