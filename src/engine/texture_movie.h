// Movie textures: campaign introductions and quest movies (".avi") played into a Direct3D
// texture that the UI's movie display draws like any other image.
//
// CTextureMovie builds a DirectShow filter graph: the movie file's source filter, rendered into
// CTextureRenderer, a video renderer of our own that accepts only 24-bit RGB frames, makes a
// managed X8R8G8B8 texture for the video's size (the next powers of two when the device needs
// them) and copies each frame into it on the graph's media thread. The copy and the texture's
// creation hold the render device's lock, which the scene render holds for a whole frame, so a
// frame is never copied while one is drawn; the rows stay in the order the frame holds them
// (bottom-up), and the drawing flips them.
//
// The owner polls once a frame while the movie plays: at its end a looping movie rewinds and
// any other is marked finished, and the owner then closes it. A file that does not exist leaves
// the movie closed without a message; every other failure to build the graph shows a message
// box and is returned to the owner. Both are logged with the file's name. Close stops the media
// thread and waits for it, so it must not be called while the device lock is held.
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dshow/base_renderer.h"
#include "platform/dshow/dshow.h"

// The renderer's class identifier.
extern const CLSID CLSID_TextureRenderer;

// The caption of the movie textures' message boxes, and the room for their text.
constexpr const char* MOVIE_MESSAGE_CAPTION = "DirectShow Texture3D9 Sample";
constexpr u32 MOVIE_MESSAGE_SIZE = 1024;

class CTextureRenderer : public CBaseVideoRenderer
{
public:
    CTextureRenderer(IUnknown* outer, HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    IDirect3DTexture9* mTexture = nullptr; // owned
    D3DFORMAT mTextureFormat = D3DFMT_UNKNOWN;
    s32 mVideoWidth = 0;
    s32 mVideoHeight = 0;
    s32 mVideoPitch = 0; // bytes per source row
    s32 mTextureWidth = 0;
    s32 mTextureHeight = 0;

protected:
    ~CTextureRenderer() override;

private:
    HRESULT MakeTexture(IDirect3DDevice9* device);
};

// Copies one bottom-up 24-bit frame into locked texture rows: X8R8G8B8 four pixels a step, the
// rest one at a time; A1R5G5B5 one at a time. Texels beyond the frame keep what they held.
void CopyFrameX8R8G8B8(const u8* source, s32 sourcePitch, s32 width, s32 height, u8* target,
                       s32 targetPitch);
void CopyFrameA1R5G5B5(const u8* source, s32 sourcePitch, s32 width, s32 height, u8* target,
                       s32 targetPitch);

class CTextureMovie
{
public:
    CTextureMovie() = default;
    ~CTextureMovie();
    CTextureMovie(const CTextureMovie&) = delete;
    CTextureMovie& operator=(const CTextureMovie&) = delete;

    // Builds and runs the graph; S_OK when the movie plays.
    HRESULT Open(const char* fileName);
    // Handles at most one graph event; called once a frame while mPlaying is set.
    void Poll();
    // Stops the graph and releases every interface; harmless when nothing is open.
    void Close();

    // The renderer behind mRenderer (its texture and sizes), or null.
    CTextureRenderer* Renderer() const;

    IGraphBuilder* mGraph = nullptr;
    IMediaControl* mControl = nullptr;
    IMediaPosition* mPosition = nullptr;
    IMediaEvent* mEvent = nullptr;
    IBaseFilter* mRenderer = nullptr; // holds one reference
    u8 mFinished = 0;                 // a movie that does not loop has reached its end
    u8 mPlaying = 0; // set by a successful Open; the owner clears it when it closes the movie
    u8 mLoop = 0;    // set by the owner: rewind at the end instead of finishing

private:
    HRESULT BuildGraph(const char* fileName);
};
