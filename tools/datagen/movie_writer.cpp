// Encoding AVI movies into memory with libavformat, libavcodec and libswscale.
#include "movie_writer.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Bytes libavformat gathers before it calls TMemoryFile::Write.
constexpr int IO_BUFFER_SIZE = 64 * 1024;
// MPEG-4 quality: a fixed quantiser, one key frame a second.
constexpr int MPEG4_QUANTISER = 4;

// A growing, seekable file image: the AVI muxer goes back to fill in its header sizes.
struct TMemoryFile
{
    std::string bytes;
    // May lie past the end of bytes after a seek; the next write then fills the gap with zeros
    // through resize.
    size_t position = 0;

    static int Write(void* opaque, uint8_t* data, int size)
    {
        TMemoryFile* file = static_cast<TMemoryFile*>(opaque);
        const size_t end = file->position + static_cast<size_t>(size);
        // The image grows only when the write passes its end. Rewriting 4 bytes at position 4 of a
        // 100 byte image leaves the other 96 as they were, which is what patching a header needs.
        if (end > file->bytes.size())
        {
            file->bytes.resize(end);
        }
        memcpy(&file->bytes[file->position], data, static_cast<size_t>(size));
        file->position = end;
        return size;
    }

    // Moves position as libavformat asks and returns the new offset, or -1 with position unchanged
    // for an unknown origin or a target before the start.
    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        TMemoryFile* file = static_cast<TMemoryFile*>(opaque);
        // A query for the size, not a move, so position must stay where it is.
        if ((whence & AVSEEK_SIZE) != 0)
        {
            return static_cast<int64_t>(file->bytes.size());
        }
        int64_t base = 0;
        // AVSEEK_FORCE is a flag mixed into the origin and has to be masked off before the
        // comparison.
        switch (whence & ~AVSEEK_FORCE)
        {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = static_cast<int64_t>(file->position);
            break;
        case SEEK_END:
            base = static_cast<int64_t>(file->bytes.size());
            break;
        default:
            return -1;
        }
        if (base + offset < 0)
        {
            return -1;
        }
        file->position = static_cast<size_t>(base + offset);
        return base + offset;
    }
};

// Owns every FFmpeg object of one encoding, so a failure at any step can simply return. The io
// context keeps the address of file, so an encoder must not be copied or moved once io exists.
struct TEncoder
{
    TMemoryFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::string error;

    // Members never reached are still null, which these free functions accept. The format context
    // also frees its streams, but not a caller's own io, which is released last.
    ~TEncoder()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        avformat_free_context(format);
        if (io != nullptr)
        {
            // The buffer is freed through io because libavformat may have replaced the one it was
            // given.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Returns false so that callers can fail in one statement. A later call replaces the earlier
    // message.
    bool Fail(const std::string& what)
    {
        error = what;
        return false;
    }

    // Returns an opened encoder that the caller owns, or null. The stream belongs to format, so a
    // failure here frees only the codec context.
    AVCodecContext* OpenEncoder(AVCodecID id, AVStream** stream,
                                const std::function<void(AVCodecContext*)>& configure)
    {
        const AVCodec* codec = avcodec_find_encoder(id);
        AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        *stream = avformat_new_stream(format, nullptr);
        if (context == nullptr || *stream == nullptr)
        {
            avcodec_free_context(&context);
            return nullptr;
        }
        // One thread and bit-exact mode keep the output repeatable from run to run.
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_BITEXACT;
        // Size, rate and format must be set before avcodec_open2, which reads them. The stream's
        // parameters are copied after it, since opening can add codec header data.
        configure(context);
        if (avcodec_open2(context, codec, nullptr) < 0 ||
            avcodec_parameters_from_context((*stream)->codecpar, context) < 0)
        {
            avcodec_free_context(&context);
            return nullptr;
        }
        (*stream)->time_base = context->time_base;
        return context;
    }

    // Sends one frame (null: the end) and writes every packet the encoder gives back.
    bool Encode(AVCodecContext* context, AVStream* stream, const AVFrame* input)
    {
        if (avcodec_send_frame(context, input) < 0)
        {
            return Fail("the encoder refused a frame");
        }
        // One frame may yield no packet or several. EAGAIN means the encoder wants more input, and
        // EOF that it is drained after the null frame.
        for (;;)
        {
            const int code = avcodec_receive_packet(context, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            {
                return true;
            }
            if (code < 0)
            {
                return Fail("the encoder failed");
            }
            // The muxer may choose its own stream time base when the header is written, so times
            // counted in encoder ticks are converted here.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the same one can be
            // received into again.
            if (av_interleaved_write_frame(format, packet) < 0)
            {
                return Fail("the AVI muxer refused a packet");
            }
        }
    }
};

bool OpenStreams(TEncoder& e, const TMovieClip& clip)
{
    const bool lossless = clip.codec == eMovieCodecLossless;
    e.video = e.OpenEncoder(lossless ? AV_CODEC_ID_HUFFYUV : AV_CODEC_ID_MPEG4, &e.videoStream,
                            [&clip, lossless](AVCodecContext* c)
                            {
                                c->width = clip.width;
                                c->height = clip.height;
                                // One tick is one frame, so WriteVideoFrame can use the frame's
                                // index as its time.
                                c->time_base = AVRational{1, clip.framesPerSecond};
                                c->framerate = AVRational{clip.framesPerSecond, 1};
                                c->pix_fmt = lossless ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
                                c->gop_size = clip.framesPerSecond;
                                // Without B-frames the packets leave the encoder in display order.
                                c->max_b_frames = 0;
                                if (!lossless)
                                {
                                    c->flags |= AV_CODEC_FLAG_QSCALE;
                                    // The quality is given in lambda units, hence the factor on
                                    // the quantiser; it counts only with the QSCALE flag set.
                                    c->global_quality = FF_QP2LAMBDA * MPEG4_QUANTISER;
                                }
                            });
    if (e.video == nullptr)
    {
        return e.Fail("no video encoder");
    }
    if (!clip.sound.empty())
    {
        e.sound = e.OpenEncoder(AV_CODEC_ID_PCM_S16LE, &e.soundStream,
                                [&clip](AVCodecContext* c)
                                {
                                    c->sample_fmt = AV_SAMPLE_FMT_S16;
                                    c->sample_rate = clip.soundRate;
                                    // One tick is one sample, so a block's time is the index of
                                    // its first sample.
                                    c->time_base = AVRational{1, clip.soundRate};
                                    av_channel_layout_default(&c->ch_layout, 1);
                                });
        if (e.sound == nullptr)
        {
            return e.Fail("no sound encoder");
        }
    }
    return true;
}

// Draws, converts and encodes one picture. The pixels vector is the caller's, so its memory is
// reused, but it is zeroed before each draw.
bool WriteVideoFrame(TEncoder& e, const TMovieClip& clip, int index, std::vector<uint32_t>& pixels)
{
    pixels.assign(static_cast<size_t>(clip.width) * clip.height, 0);
    clip.draw(index, &pixels);
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // Unpacks 0xAARRGGBB into bytes and drops the alpha: 0xFF2F5FD0 becomes 2F, 5F, D0.
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(e.frame) < 0)
    {
        return e.Fail("no frame memory");
    }
    const uint8_t* source[4] = {rgb.data(), nullptr, nullptr, nullptr};
    // The source rows are packed without padding, while the frame's rows use the strides in
    // linesize.
    const int strides[4] = {clip.width * 3, 0, 0, 0};
    sws_scale(e.scaler, source, strides, 0, clip.height, e.frame->data, e.frame->linesize);
    e.frame->pts = index;
    return e.Encode(e.video, e.videoStream, e.frame);
}

// Encodes count mono samples starting at first; the caller keeps that range inside clip.sound. The
// block is freed on success and failure alike.
bool WriteSound(TEncoder& e, const TMovieClip& clip, size_t first, size_t count, int64_t pts)
{
    AVFrame* block = av_frame_alloc();
    if (block == nullptr)
    {
        return e.Fail("no frame memory");
    }
    block->format = AV_SAMPLE_FMT_S16;
    block->sample_rate = clip.soundRate;
    block->nb_samples = static_cast<int>(count);
    av_channel_layout_default(&block->ch_layout, 1);
    bool written = av_frame_get_buffer(block, 0) >= 0;
    if (written)
    {
        int16_t* samples = reinterpret_cast<int16_t*>(block->data[0]);
        for (size_t i = 0; i < count; ++i)
        {
            // Clamping first keeps the product within 16 bits: 1 gives 32767, -1 gives -32767 and
            // 0.5 rounds to 16384.
            const float value = std::clamp(clip.sound[first + i], -1.0f, 1.0f);
            samples[i] = static_cast<int16_t>(std::lround(value * 32767.0f));
        }
        block->pts = pts;
        written = e.Encode(e.sound, e.soundStream, block);
    }
    av_frame_free(&block);
    return written || e.Fail("no sound frame");
}

// Runs the muxer in its required order: io, streams, header, packets, drained encoders, trailer.
// Any failure leaves the cleanup to the encoder's destructor.
bool EncodeAll(TEncoder& e, const TMovieClip& clip)
{
    // Must come from av_malloc, as libavformat may free or replace it.
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_SIZE));
    e.io = buffer != nullptr ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 1, &e.file, nullptr,
                                                  TMemoryFile::Write, TMemoryFile::Seek)
                             : nullptr;
    if (e.io == nullptr || avformat_alloc_output_context2(&e.format, nullptr, "avi", nullptr) < 0)
    {
        // Once io exists it owns the buffer and the destructor frees both, so only a buffer
        // without an io is freed here.
        av_free(e.io == nullptr ? buffer : nullptr);
        return e.Fail("no AVI muxer");
    }
    e.format->pb = e.io;
    e.format->flags |= AVFMT_FLAG_BITEXACT;
    if (!OpenStreams(e, clip))
    {
        return false;
    }
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (e.frame == nullptr || e.packet == nullptr)
    {
        return e.Fail("no frame memory");
    }
    e.frame->format = e.video->pix_fmt;
    e.frame->width = clip.width;
    e.frame->height = clip.height;
    // Both sizes are equal, so this changes only the pixel format.
    e.scaler = sws_getContext(clip.width, clip.height, AV_PIX_FMT_RGB24, clip.width, clip.height,
                              e.video->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT,
                              nullptr, nullptr, nullptr);
    if (av_frame_get_buffer(e.frame, 0) < 0 || e.scaler == nullptr)
    {
        return e.Fail("no frame memory");
    }
    if (avformat_write_header(e.format, nullptr) < 0)
    {
        return e.Fail("the AVI header cannot be written");
    }
    std::vector<uint32_t> pixels;
    // Whole-number division: 22050 samples at 25 frames a second give 882 per frame.
    const size_t soundPerFrame = static_cast<size_t>(clip.soundRate / clip.framesPerSecond);
    for (int i = 0; i < clip.frameCount; ++i)
    {
        const size_t first = static_cast<size_t>(i) * soundPerFrame;
        // Sound goes ahead of the picture it belongs to. With 2000 samples and 882 per frame the
        // blocks are 882, 882 and 236, and later frames get none.
        if (e.sound != nullptr && first < clip.sound.size() &&
            !WriteSound(e, clip, first, std::min(soundPerFrame, clip.sound.size() - first),
                        static_cast<int64_t>(first)))
        {
            return false;
        }
        if (!WriteVideoFrame(e, clip, i, pixels))
        {
            return false;
        }
    }
    // A null frame drains what the encoders still hold; this has to happen before the trailer
    // closes the file.
    if (!e.Encode(e.video, e.videoStream, nullptr) ||
        (e.sound != nullptr && !e.Encode(e.sound, e.soundStream, nullptr)))
    {
        return false;
    }
    if (av_write_trailer(e.format) < 0)
    {
        return e.Fail("the AVI index cannot be written");
    }
    // Pushes bytes still waiting in the io buffer into file.bytes, which the caller reads next.
    avio_flush(e.io);
    return true;
}
} // namespace

// Returns the whole AVI file as bytes, or an empty string with the reason in error. On success
// error is left untouched.
std::string EncodeAvi(const TMovieClip& clip, std::string* error)
{
    // A frame rate of at least 1 also protects the division and the time base further down.
    if (clip.width < 2 || clip.height < 2 || clip.framesPerSecond < 1 || clip.frameCount < 1 ||
        !clip.draw)
    {
        *error = "no frames to encode";
        return std::string();
    }
    // This setting is global to libav in the process, not to this encoder.
    av_log_set_level(AV_LOG_ERROR);
    TEncoder encoder;
    if (!EncodeAll(encoder, clip))
    {
        *error = encoder.error;
        return std::string();
    }
    return encoder.file.bytes;
}
