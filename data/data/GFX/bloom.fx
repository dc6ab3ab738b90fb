// The bloom's blur: one pass that averages a 3 x 3 neighbourhood of the source, gMag apart in
// texture coordinates, weighted toward the centre. It draws the 256 x 256 bloom textures, so
// its quads come in as pixels of that size.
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
        vec2 dx = vec2(gMag, 0.0);
        vec2 dy = vec2(0.0, gMag);
        vec4 sum = texture(gTexture, vTexCoord) * 4.0;
        sum += (texture(gTexture, vTexCoord + dx) + texture(gTexture, vTexCoord - dx) +
                texture(gTexture, vTexCoord + dy) + texture(gTexture, vTexCoord - dy)) * 2.0;
        sum += texture(gTexture, vTexCoord + dx + dy) + texture(gTexture, vTexCoord - dx - dy) +
               texture(gTexture, vTexCoord + dx - dy) + texture(gTexture, vTexCoord - dx + dy);
        outColour = vec4(sum.rgb / 16.0, 1.0);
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
