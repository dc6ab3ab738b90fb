// How the GL adapter stores each Direct3D format in OpenGL: internal format, upload format and
// type, and the swizzle that gives formats without alpha (X8R8G8B8, L8, ...) their D3D reading.
// Pixel memory keeps the Direct3D byte order, which these uploads read unchanged.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <epoxy/gl.h>

struct TGLFormat
{
    GLenum internalFormat = 0; // 0: not a GL texture format
    GLenum format = 0;
    GLenum type = 0;
    bool compressed = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

TGLFormat GetGLFormat(D3DFORMAT format);
// Depth(-stencil) renderbuffer format and its attachment point; 0 for a colour format.
GLenum GetGLDepthFormat(D3DFORMAT format, GLenum* attachment);
