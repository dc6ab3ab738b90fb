// The bloom's blur: one pass that averages four fetches of the source on the diagonals, gMag over
// the square root of 2 apart along each axis. That spreads the picture as far as a 3 x 3
// neighbourhood gMag apart weighted 1, 2, 1 toward the centre does (the same variance along each
// axis, none across), and the passes the bloom runs in a row blur as those would, for four
// fetches a pixel instead of nine. It draws the 256 x 256 bloom textures, so its quads come in
// as pixels of that size.
float gMag = 0.008;
texture gTexture;

GLSL_VERTEX BloomVS
{
    in vec4 inPosition;
    in vec2 inTexCoord0;
    out vec2 vTexCoord;
    void main()
    {
        vec2 ndc = vec2(inPosition.x / 128.0 - 1.0, 1.0 - inPosition.y / 128.0);
        gl_Position = D3DPosition(vec4(ndc, 0.5, 1.0));
        vTexCoord = inTexCoord0;
    }
}

GLSL_PIXEL BloomPS
{
    in vec2 vTexCoord;
    out vec4 outColour;
    void main()
    {
        // gMag / sqrt 2.
        float d = gMag * 0.70710678;
        vec2 a = vec2(d, d);
        vec2 b = vec2(d, -d);
        vec4 sum = texture(gTexture, vTexCoord + a) + texture(gTexture, vTexCoord - a) +
                   texture(gTexture, vTexCoord + b) + texture(gTexture, vTexCoord - b);
        outColour = vec4(sum.rgb / 4.0, 1.0);
    }
}

technique Blur
{
    pass P0
    {
        VertexShader = BloomVS;
        PixelShader = BloomPS;
        ZEnable = false;
        ZWriteEnable = false;
        AlphaBlendEnable = false;
        CullMode = None;
    }
}
