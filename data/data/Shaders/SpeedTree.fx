// The tree effect: branches, fronds, leaf cards, leaf meshes and billboards of the forest, each
// tree placed by its instance constants and swayed by the forest's wind matrices. The forest
// draws with this file twice: as "Data/Shaders/SpeedTree.fx" into the frame, and as
// "Data/Shaders/ShadowSpeedTree.fx" (the same file with gTreeEffectMode = 1) flat in the shadow
// colour into the battle view's shadow texture; "Data/DepthShaders/SpeedTree.fx"
// (gTreeEffectMode = 2) draws the grey depth of the movie depth mode. datagen writes the two
// variants from this file.
//
// The software rasteriser runs these programs on the calling thread for every corner of every
// tree, so they do as little per vertex as they can: whatever depends only on constants is
// worked out by the forest on the processor (once a frame, a model or a tree) and whatever
// depends only on the vertex is worked out at load into the vertex data.
// - g_mTreeClip takes a point of the tree's own frame to clip space: the tree's placement
//   (rotation, scale, position), the shadow projection in the shadow variant, and the view and
//   projection, in one matrix per tree; for the billboards, which stand in the world, the same
//   without the placement.
// - g_vTreeLightDir is the light in the tree's own frame, so that normals stay as loaded (of
//   unit length); g_vLightBase and g_vLightScale are the light a part gets: base + scale x the
//   diffuse term (for the leaves with their lighting adjustment already mixed in).
// - The wind: a packed wind value is the matrix number plus the weight x 0.98; the tree's
//   offset (g_fWindMatrixOffset, already reduced below the count) turns the number round the
//   matrices. The programs bend by all four matrices and keep the one chosen, which the
//   rasteriser does lane by lane far cheaper than it looks up a matrix by a number per vertex.
//   The first wind value of every vertex is the tree's own sway, whose matrix number is 0 (the
//   runtime gives it no other), so it bends by the one matrix the tree's offset turns 0 to,
//   which the forest hands over per tree as g_mTreeWind.
// - Leaf cards: the corner's offset from the card's centre comes turned by the card's own angle;
//   g_avLeafAngles holds, per leaf angle of the current model, the cosine and sine of the card's
//   turn in the wind (x, y) and of the mesh leaves' rocking (z, w); g_vCameraRightClip and
//   g_vCameraUpClip are the camera's right and up already in clip space.
// - Fog: vFog = clip.w x g_vFogLine.x + g_vFogLine.y, clamped.
// - Billboards: a billboard is six corners, 0 and 1 the left and right of its top row, 2 and 3
//   of its middle row, 4 and 5 of its foot, drawn as the four triangles between the rows.
//   g_v360Outlines holds, per image, its three rows (left, right and height as shares of the
//   image from corner 0 of its quad to corner 2, 0): the outline of it that its alpha can keep;
//   g_v360PairOutlines the same for an image and the next laid on each other. An image whose
//   fade (vAlphaScale) lies below g_fBillboardAlphaCut can pass no alpha test and is not drawn;
//   two images that both show draw over their pair's outline. The forest draws both images of
//   a billboard at once (BillboardPairs) where the cut is on.
float gTreeEffectMode = 0;

float4x4 g_mTreeClip;
float4 gAmbientLightColour;
float4 g_vLightDir = {0.577, 0.577, 0.577, 0};
float4 g_vLightDiffuse = {1, 1, 1, 1};
float4 g_vTreeLightDir = {0.577, 0.577, 0.577, 0};
float4 g_vLightBase = {0.5, 0.5, 0.5, 1};
float4 g_vLightScale = {1, 1, 1, 1};
float4 g_vFogColor = {1, 1, 1, 1};
float4 g_vFogLine = {0, 1, 0, 0};
float g_fNumWindMatrices = 1;
float4x4 g_amWindMatrices[4];
float4x4 g_mTreeWind;
float4 g_vSelfShadowMotion;
float g_fTreeScale = 1;
float g_fWindMatrixOffset;
float4 g_avLeafAngles[32];
float4 g_vCameraRightClip;
float4 g_vCameraUpClip;
float4 g_vCameraAzimuthTrig = {0, 1, 0, 0};
float g_fSpecialAzimuth;
float4 g_v360TexCoords[64];
float4 g_v360Outlines[192];
float4 g_v360PairOutlines[192];
float g_fBillboardAlphaCut = 0;
float g_fBillboardAlphaRef = 84;
float g_fSecondOverFirst = 1;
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
    // Position and the self-shadow s; the unit normal and the self-shadow t; the bark's
    // coordinates and the two packed wind values.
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
        float number = floor(packedWind);
        float weight = (packedWind - number) * (1.0 / 0.98);
        float chosen = number + g_fWindMatrixOffset;
        chosen -= chosen >= g_fNumWindMatrices ? g_fNumWindMatrices : 0.0;
        vec4 pick = vec4(equal(vec4(chosen), vec4(0.0, 1.0, 2.0, 3.0)));
        vec4 q = vec4(p, 1.0);
        vec3 bent = (q * g_amWindMatrices[0]).xyz * pick.x + (q * g_amWindMatrices[1]).xyz * pick.y +
                    (q * g_amWindMatrices[2]).xyz * pick.z + (q * g_amWindMatrices[3]).xyz * pick.w;
        return mix(p, bent, weight);
    }
    // The tree's own sway: matrix number 0, turned by the tree's offset to g_mTreeWind.
    vec3 SwayTree(vec3 p, float packedWind)
    {
        float weight = (packedWind - floor(packedWind)) * (1.0 / 0.98);
        return mix(p, (vec4(p, 1.0) * g_mTreeWind).xyz, weight);
    }
    void main()
    {
        vec3 local = Sway(SwayTree(inPosition.xyz, inTexCoord1.z), inTexCoord1.w);
        vec4 clip = g_mTreeClip * vec4(local, 1.0);
        float diffuse = max(dot(inTexCoord0.xyz, g_vTreeLightDir.xyz), 0.0);
        vLight = g_vLightBase.rgb + diffuse * g_vLightScale.rgb;
        vTexCoord = inTexCoord1.xy;
        vShadowCoord = vec2(inPosition.w, inTexCoord0.w) + g_vSelfShadowMotion.xy;
        gl_Position = D3DPosition(clip);
        vFog = clamp(clip.w * g_vFogLine.x + g_vFogLine.y, 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX FrondVS
{
    // Position and the self-shadow s; the unit normal and the self-shadow t; the bark's
    // coordinates and the two packed wind values.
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
        float number = floor(packedWind);
        float weight = (packedWind - number) * (1.0 / 0.98);
        float chosen = number + g_fWindMatrixOffset;
        chosen -= chosen >= g_fNumWindMatrices ? g_fNumWindMatrices : 0.0;
        vec4 pick = vec4(equal(vec4(chosen), vec4(0.0, 1.0, 2.0, 3.0)));
        vec4 q = vec4(p, 1.0);
        vec3 bent = (q * g_amWindMatrices[0]).xyz * pick.x + (q * g_amWindMatrices[1]).xyz * pick.y +
                    (q * g_amWindMatrices[2]).xyz * pick.z + (q * g_amWindMatrices[3]).xyz * pick.w;
        return mix(p, bent, weight);
    }
    // The tree's own sway: matrix number 0, turned by the tree's offset to g_mTreeWind.
    vec3 SwayTree(vec3 p, float packedWind)
    {
        float weight = (packedWind - floor(packedWind)) * (1.0 / 0.98);
        return mix(p, (vec4(p, 1.0) * g_mTreeWind).xyz, weight);
    }
    void main()
    {
        vec3 local = Sway(SwayTree(inPosition.xyz, inTexCoord1.z), inTexCoord1.w);
        vec4 clip = g_mTreeClip * vec4(local, 1.0);
        // Fronds are thin: they take the light from either face.
        float diffuse = abs(dot(inTexCoord0.xyz, g_vTreeLightDir.xyz));
        vLight = g_vLightBase.rgb + diffuse * g_vLightScale.rgb;
        vTexCoord = inTexCoord1.xy;
        vShadowCoord = vec2(inPosition.w, inTexCoord0.w) + g_vSelfShadowMotion.xy;
        gl_Position = D3DPosition(clip);
        vFog = clamp(clip.w * g_vFogLine.x + g_vFogLine.y, 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX LeafCardVS
{
    // The card's centre (w: its corner); the corner's unit normal; the corner's atlas
    // coordinates and the two packed wind values; the corner's offset from the centre turned by
    // the card's own angle, the leaf's angle number and its shade.
    in vec4 inPosition;
    in vec3 inNormal;
    in vec4 inTexCoord0;
    in vec4 inTexCoord1;
    out vec2 vTexCoord;
    out vec3 vLight;
    out float vFog;
    out float vDepth;

    vec3 Sway(vec3 p, float packedWind)
    {
        float number = floor(packedWind);
        float weight = (packedWind - number) * (1.0 / 0.98);
        float chosen = number + g_fWindMatrixOffset;
        chosen -= chosen >= g_fNumWindMatrices ? g_fNumWindMatrices : 0.0;
        vec4 pick = vec4(equal(vec4(chosen), vec4(0.0, 1.0, 2.0, 3.0)));
        vec4 q = vec4(p, 1.0);
        vec3 bent = (q * g_amWindMatrices[0]).xyz * pick.x + (q * g_amWindMatrices[1]).xyz * pick.y +
                    (q * g_amWindMatrices[2]).xyz * pick.z + (q * g_amWindMatrices[3]).xyz * pick.w;
        return mix(p, bent, weight);
    }
    // The tree's own sway: matrix number 0, turned by the tree's offset to g_mTreeWind.
    vec3 SwayTree(vec3 p, float packedWind)
    {
        float weight = (packedWind - floor(packedWind)) * (1.0 / 0.98);
        return mix(p, (vec4(p, 1.0) * g_mTreeWind).xyz, weight);
    }
    void main()
    {
        vec4 turn = g_avLeafAngles[int(inTexCoord1.z)];
        vec2 offset = vec2(inTexCoord1.x * turn.x - inTexCoord1.y * turn.y,
                           inTexCoord1.x * turn.y + inTexCoord1.y * turn.x) * g_fTreeScale;
        vec3 centre = Sway(SwayTree(inPosition.xyz, inTexCoord0.z), inTexCoord0.w);
        vec4 clip = g_mTreeClip * vec4(centre, 1.0) + g_vCameraRightClip * offset.x +
                    g_vCameraUpClip * offset.y;
        float diffuse = max(dot(inNormal, g_vTreeLightDir.xyz), 0.0);
        vLight = (g_vLightBase.rgb + diffuse * g_vLightScale.rgb) * inTexCoord1.w;
        vTexCoord = inTexCoord0.xy;
        gl_Position = D3DPosition(clip);
        vFog = clamp(clip.w * g_vFogLine.x + g_vFogLine.y, 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX LeafMeshVS
{
    // The leaf's centre and its first packed wind value; the vertex's unit normal in the
    // tree's frame; its atlas coordinates, the leaf's angle number and its shade; the vertex's
    // offset from the centre as three parts, still (x), and turned by the cosine (y) and the
    // sine (z) of the leaf's rocking; the second packed wind value.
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
        float number = floor(packedWind);
        float weight = (packedWind - number) * (1.0 / 0.98);
        float chosen = number + g_fWindMatrixOffset;
        chosen -= chosen >= g_fNumWindMatrices ? g_fNumWindMatrices : 0.0;
        vec4 pick = vec4(equal(vec4(chosen), vec4(0.0, 1.0, 2.0, 3.0)));
        vec4 q = vec4(p, 1.0);
        vec3 bent = (q * g_amWindMatrices[0]).xyz * pick.x + (q * g_amWindMatrices[1]).xyz * pick.y +
                    (q * g_amWindMatrices[2]).xyz * pick.z + (q * g_amWindMatrices[3]).xyz * pick.w;
        return mix(p, bent, weight);
    }
    // The tree's own sway: matrix number 0, turned by the tree's offset to g_mTreeWind.
    vec3 SwayTree(vec3 p, float packedWind)
    {
        float weight = (packedWind - floor(packedWind)) * (1.0 / 0.98);
        return mix(p, (vec4(p, 1.0) * g_mTreeWind).xyz, weight);
    }
    void main()
    {
        vec4 rock = g_avLeafAngles[int(inTexCoord0.z)];
        vec3 offset = inTexCoord1 + inTexCoord2 * rock.z + inTexCoord3.xyz * rock.w;
        vec3 centre = Sway(SwayTree(inPosition.xyz, inPosition.w), inTexCoord3.w);
        vec4 clip = g_mTreeClip * vec4(centre + offset, 1.0);
        float diffuse = abs(dot(inNormal, g_vTreeLightDir.xyz));
        vLight = (g_vLightBase.rgb + diffuse * g_vLightScale.rgb) * inTexCoord0.w;
        vTexCoord = inTexCoord0.xy;
        gl_Position = D3DPosition(clip);
        vFog = clamp(clip.w * g_vFogLine.x + g_vFogLine.y, 0.0, 1.0);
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
        float count = max(inTexCoord1.z, 1.0);
        float around = (g_fSpecialAzimuth - inTexCoord0.z) / 6.2831853;
        float step = fract(around) * count;
        float image = mod(floor(step) + second, count);
        float firstShare = (1.0 - fract(step)) * inTexCoord0.w;
        float secondShare = fract(step) * inTexCoord0.w;
        vAlphaScale = second > 0.5 ? secondShare : firstShare;
        int index = clamp(int(inTexCoord1.y + image), 0, 63);
        vec4 coords = g_v360TexCoords[index];
        int corner = int(inPosition.w + 0.5);
        // While the other image shows too, both draw over the outline of the two laid on each
        // other (by the first image), so that where both pass the test their depths are the
        // same as over their whole quads; alone an image takes its own outline.
        int pair = clamp(int(inTexCoord1.y + mod(floor(step), count)), 0, 63);
        bool alone = (second > 0.5 ? firstShare : secondShare) < g_fBillboardAlphaCut;
        vec4 row = alone ? g_v360Outlines[clamp(index * 3 + corner / 2, 0, 191)]
                         : g_v360PairOutlines[clamp(pair * 3 + corner / 2, 0, 191)];
        float s = (corner == 1 || corner == 3 || corner == 5) ? row.y : row.x;
        float t = row.z;
        float h = 0.5 - s;
        float v = 1.0 - t;
        float scale = inTexCoord1.x;
        vec3 right = vec3(g_vCameraAzimuthTrig.z, 0.0, g_vCameraAzimuthTrig.y);
        vec3 world = inPosition.xyz + right * (h * inTexCoord0.x * scale) +
                     vec3(0.0, v * inTexCoord0.y * scale, 0.0);
        vec4 clip = g_mTreeClip * vec4(world, 1.0);
        gl_Position = D3DPosition(clip);
        // An image faded below what the alpha test keeps: the whole quad goes past the clip
        // volume's side and is dropped before any of it is rasterised.
        if (vAlphaScale < g_fBillboardAlphaCut)
        {
            gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        }
        vTexCoord = vec2(coords.x - s * coords.z, coords.y - t * coords.w);
        float light = 1.0 - 0.35 * g_fBillboardLightAdjust;
        vLight = (vec3(0.55) + gAmbientLightColour.rgb) +
                 vec3(light * 0.5) * g_vLightDiffuse.rgb;
        vFog = clamp(clip.w * g_vFogLine.x + g_vFogLine.y, 0.0, 1.0);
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
        float count = max(inTexCoord1.z, 1.0);
        float around = (g_fSpecialAzimuth - inTexCoord0.z) / 6.2831853;
        float step = fract(around) * count;
        float image = mod(floor(step) + second, count);
        float firstShare = (1.0 - fract(step)) * inTexCoord0.w;
        float secondShare = fract(step) * inTexCoord0.w;
        vAlphaScale = second > 0.5 ? secondShare : firstShare;
        int index = clamp(int(inTexCoord1.y + image), 0, 63);
        vec4 coords = g_v360TexCoords[index];
        int corner = int(inPosition.w + 0.5);
        // While the other image shows too, both draw over the outline of the two laid on each
        // other (by the first image), so that where both pass the test their depths are the
        // same as over their whole quads; alone an image takes its own outline.
        int pair = clamp(int(inTexCoord1.y + mod(floor(step), count)), 0, 63);
        bool alone = (second > 0.5 ? firstShare : secondShare) < g_fBillboardAlphaCut;
        vec4 row = alone ? g_v360Outlines[clamp(index * 3 + corner / 2, 0, 191)]
                         : g_v360PairOutlines[clamp(pair * 3 + corner / 2, 0, 191)];
        float s = (corner == 1 || corner == 3 || corner == 5) ? row.y : row.x;
        float t = row.z;
        float h = 0.5 - s;
        float v = 1.0 - t;
        float scale = inTexCoord1.x;
        vec3 right = vec3(g_vCameraAzimuthTrig.z, 0.0, g_vCameraAzimuthTrig.y);
        vec3 world = inPosition.xyz + right * (h * inTexCoord0.x * scale) +
                     vec3(0.0, v * inTexCoord0.y * scale, 0.0);
        vec4 clip = g_mTreeClip * vec4(world, 1.0);
        gl_Position = D3DPosition(clip);
        // An image faded below what the alpha test keeps: the whole quad goes past the clip
        // volume's side and is dropped before any of it is rasterised.
        if (vAlphaScale < g_fBillboardAlphaCut)
        {
            gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        }
        vTexCoord = vec2(coords.x - s * coords.z, coords.y - t * coords.w);
        float light = 1.0 - 0.35 * g_fBillboardLightAdjust;
        vLight = (vec3(0.55) + gAmbientLightColour.rgb) +
                 vec3(light * 0.5) * g_vLightDiffuse.rgb;
        vFog = clamp(clip.w * g_vFogLine.x + g_vFogLine.y, 0.0, 1.0);
        vDepth = clip.w;
    }
}

GLSL_VERTEX BillboardPairVS
{
    in vec4 inPosition;
    in vec4 inTexCoord0;
    in vec4 inTexCoord1;
    in vec3 inTexCoord2;
    out vec2 vTexCoord;
    out vec2 vTexCoord2;
    out vec3 vLight;
    out float vFog;
    out float vDepth;
    out float vAlphaScale;
    out float vAlphaScale2;

    // Both images that Billboard1VS and Billboard2VS show, at once over the outline of the two
    // laid on each other (g_v360PairOutlines, by the first image), each faded by its share; over
    // one image's own outline where the other is faded below the cut. The same picture as the
    // two drawn one over the other, with one quad instead of two where both show.
    void main()
    {
        float count = max(inTexCoord1.z, 1.0);
        float around = (g_fSpecialAzimuth - inTexCoord0.z) / 6.2831853;
        float step = fract(around) * count;
        float image = mod(floor(step), count);
        float next = mod(floor(step) + 1.0, count);
        vAlphaScale = (1.0 - fract(step)) * inTexCoord0.w;
        vAlphaScale2 = fract(step) * inTexCoord0.w;
        int index = clamp(int(inTexCoord1.y + image), 0, 63);
        int index2 = clamp(int(inTexCoord1.y + next), 0, 63);
        vec4 coords = g_v360TexCoords[index];
        vec4 coords2 = g_v360TexCoords[index2];
        int corner = int(inPosition.w + 0.5);
        // An image faded below the cut passes nothing: the other's own outline then serves.
        vec4 row = vAlphaScale2 < g_fBillboardAlphaCut
                       ? g_v360Outlines[clamp(index * 3 + corner / 2, 0, 191)]
                   : vAlphaScale < g_fBillboardAlphaCut
                       ? g_v360Outlines[clamp(index2 * 3 + corner / 2, 0, 191)]
                       : g_v360PairOutlines[clamp(index * 3 + corner / 2, 0, 191)];
        float s = (corner == 1 || corner == 3 || corner == 5) ? row.y : row.x;
        float t = row.z;
        float h = 0.5 - s;
        float v = 1.0 - t;
        float scale = inTexCoord1.x;
        vec3 right = vec3(g_vCameraAzimuthTrig.z, 0.0, g_vCameraAzimuthTrig.y);
        vec3 world = inPosition.xyz + right * (h * inTexCoord0.x * scale) +
                     vec3(0.0, v * inTexCoord0.y * scale, 0.0);
        vec4 clip = g_mTreeClip * vec4(world, 1.0);
        gl_Position = D3DPosition(clip);
        if (max(vAlphaScale, vAlphaScale2) < g_fBillboardAlphaCut)
        {
            gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        }
        vTexCoord = vec2(coords.x - s * coords.z, coords.y - t * coords.w);
        vTexCoord2 = vec2(coords2.x - s * coords2.z, coords2.y - t * coords2.w);
        float light = 1.0 - 0.35 * g_fBillboardLightAdjust;
        vLight = (vec3(0.55) + gAmbientLightColour.rgb) +
                 vec3(light * 0.5) * g_vLightDiffuse.rgb;
        vFog = clamp(clip.w * g_vFogLine.x + g_vFogLine.y, 0.0, 1.0);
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

GLSL_PIXEL BillboardPairPS
{
    in vec2 vTexCoord;
    in vec2 vTexCoord2;
    in vec3 vLight;
    in float vFog;
    in float vDepth;
    in float vAlphaScale;
    in float vAlphaScale2;
    out vec4 outColour;
    // The alpha test keeps a pixel where either image passes it (the 8-bit alpha above the
    // reference g_fBillboardAlphaRef). Where both pass, the colour is the one the two drawn
    // one over the other would leave at the same depth: the second's where the depth test
    // passes equal depths (g_fSecondOverFirst 1), else the first's.
    void main()
    {
        vec4 first = texture(g_tBillboardDiffuseMap, vTexCoord);
        vec4 next = texture(g_tBillboardDiffuseMap, vTexCoord2);
        float a1 = first.a * vAlphaScale;
        float a2 = next.a * vAlphaScale2;
        bool firstPasses = floor(a1 * 255.0 + 0.5) > g_fBillboardAlphaRef;
        bool nextPasses = floor(a2 * 255.0 + 0.5) > g_fBillboardAlphaRef;
        bool takeNext = nextPasses && (!firstPasses || g_fSecondOverFirst > 0.5);
        vec4 colour = vec4((takeNext ? next.rgb : first.rgb) * vLight, max(a1, a2));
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

technique BillboardPairs
{
    pass P0
    {
        VertexShader = BillboardPairVS;
        PixelShader = BillboardPairPS;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = None;
    }
}
