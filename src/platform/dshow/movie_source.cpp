// Movie files through libavformat, libavcodec and libswscale.
#include "platform/dshow/movie_source.h"

// FFmpeg's headers declare plain C functions without a C++ guard of their own; without this block
// the linker would look for mangled names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{
// The reads of one open, one frame or one seek: a container that needs more is broken.
constexpr auto OPEN_TIME_LIMIT = std::chrono::seconds(3);
constexpr auto READ_TIME_LIMIT = std::chrono::seconds(2);
// What the probe may read and decode to learn the streams' parameters.
constexpr int64_t PROBE_BYTES = 1 << 20;
constexpr int64_t ANALYZE_MICROSECONDS = 2 * 1000 * 1000;
constexpr int MAX_STREAMS = 16;
constexpr int IO_BUFFER_SIZE = 32 * 1024;
// The frame time of a stream that states no rate: 25 frames a second.
constexpr double DEFAULT_FRAME_TIME = 1.0 / 25.0;
constexpr int32_t MAX_SOUND_CHANNELS = 2;

using TClock = std::chrono::steady_clock;

// The log level is global to the process, so setting it once serves every source.
void QuietLibraries()
{
    static bool quiet = false;
    if (!quiet)
    {
        // Broken files are reported through the source's own problem text.
        av_log_set_level(AV_LOG_QUIET);
        quiet = true;
    }
}

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// A 16-bit sample from one sample of a decoded frame's format.
int16_t ToS16(const uint8_t* data, AVSampleFormat format, size_t index)
{
    switch (format)
    {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        // Unsigned 8-bit sound is centred on 128: 128 becomes 0, 255 becomes 32512 and 0 becomes
        // -32768.
        return static_cast<int16_t>((int(data[index]) - 128) << 8);
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
    {
        int16_t value;
        // memcpy reads the value without asking for an aligned address.
        memcpy(&value, data + index * 2, 2);
        return value;
    }
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    {
        int32_t value;
        memcpy(&value, data + index * 4, 4);
        return static_cast<int16_t>(value >> 16);
    }
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
    {
        float value;
        memcpy(&value, data + index * 4, 4);
        // Decoded float samples can lie outside -1 to 1, and the clamp keeps them from overflowing
        // 16 bits: 1.5 gives 32767, and 0.5 gives 16384.
        return static_cast<int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
    {
        double value;
        memcpy(&value, data + index * 8, 8);
        return static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
    }
    // A sample format not listed above comes out as silence.
    default:
        return 0;
    }
}
} // namespace

// The FFmpeg objects and the byte source of one movie. Its address must not change while the movie
// is open, because the I/O context and the interrupt callback hold a raw pointer to it, which
// Read, Seek and Interrupted get back as opaque.
struct CMovieSource::TState
{
    // Where the bytes come from: a file, or a caller's memory.
    FILE* file = nullptr;
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
    size_t imagePosition = 0;

    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int videoStream = -1;
    int soundStream = -1;
    int32_t soundChannels = 0;
    // Every packet has been read and the decoders were told so.
    bool flushed = false;
    // The start given to a frame that carries no timestamp: the end of the frame before it or,
    // after a seek, the time sought.
    double lastVideoEnd = 0.0;
    // A tick count of the steady clock, set at the start of each open, read or seek and compared
    // by Interrupted.
    std::atomic<TClock::rep> deadline{0};

    // FFmpeg's free functions accept null, so an open that failed halfway is cleaned up by the
    // same code. The format context goes before the I/O context it reads through, and the file
    // goes last. The buffer is freed through io->buffer, because libavformat may have replaced the
    // one first allocated.
    ~TState()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        avformat_close_input(&format);
        if (io != nullptr)
        {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (file != nullptr)
        {
            fclose(file);
        }
    }

    void SetDeadline(TClock::duration limit)
    {
        deadline = (TClock::now() + limit).time_since_epoch().count();
    }

    // FFmpeg polls this during long operations; a result of 1 makes it give up the current one,
    // which then returns an error to the caller.
    static int Interrupted(void* opaque)
    {
        const TState* state = static_cast<const TState*>(opaque);
        return TClock::now().time_since_epoch().count() > state->deadline ? 1 : 0;
    }

    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        TState* state = static_cast<TState*>(opaque);
        size_t count = 0;
        if (state->file != nullptr)
        {
            count = fread(buffer, 1, static_cast<size_t>(size), state->file);
        }
        else
        {
            count = std::min(static_cast<size_t>(size), state->imageSize - state->imagePosition);
            memcpy(buffer, state->image + state->imagePosition, count);
            state->imagePosition += count;
        }
        // FFmpeg expects AVERROR_EOF, not 0, when there is nothing more to read.
        return count == 0 ? AVERROR_EOF : static_cast<int>(count);
    }

    int64_t Size() const
    {
        if (file == nullptr)
        {
            return static_cast<int64_t>(imageSize);
        }
        struct stat info = {};
        return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        TState* state = static_cast<TState*>(opaque);
        const int64_t size = state->Size();
        // With AVSEEK_SIZE FFmpeg asks for the total size and wants no move, so this is answered
        // before the position is touched.
        if ((whence & AVSEEK_SIZE) != 0)
        {
            return size;
        }
        int64_t base = 0;
        // AVSEEK_FORCE is only a hint added to whence; left in, it would keep the cases below from
        // matching.
        switch (whence & ~AVSEEK_FORCE)
        {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = state->file != nullptr ? ftello(state->file)
                                          : static_cast<int64_t>(state->imagePosition);
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return -1;
        }
        const int64_t target = base + offset;
        // A target equal to the size is allowed, and the next read then reports the end. The upper
        // bound also keeps imagePosition within imageSize, which the unsigned subtraction in Read
        // relies on.
        if (target < 0 || size < 0 || target > size)
        {
            return -1;
        }
        if (state->file != nullptr)
        {
            return fseeko(state->file, target, SEEK_SET) == 0 ? target : -1;
        }
        state->imagePosition = static_cast<size_t>(target);
        return target;
    }

    // Times count from the stream's own start, so that a movie whose timestamps begin later still
    // starts at 0: with a time base of 1/25 and a start of 10, timestamp 60 is 2.0 s.
    // CMovieSource::Seek does the reverse.
    double Seconds(int64_t timestamp, int stream) const
    {
        const AVStream* s = format->streams[stream];
        const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        return static_cast<double>(timestamp - start) * av_q2d(s->time_base);
    }
};

CMovieSource::CMovieSource() : mState(std::make_unique<TState>())
{
    QuietLibraries();
}

CMovieSource::~CMovieSource() = default;

HRESULT CMovieSource::Fail(HRESULT result, const std::string& problem)
{
    mProblem = problem;
    return result;
}

HRESULT CMovieSource::OpenFile(const std::string& path)
{
    struct stat info = {};
    // Directories and other special files are turned away here, since fopen alone can succeed on a
    // directory.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        return Fail(VFW_E_NOT_FOUND, "no such file");
    }
    mState->file = fopen(path.c_str(), "rb");
    if (mState->file == nullptr)
    {
        return Fail(VFW_E_NOT_FOUND, "cannot be read");
    }
    return OpenContainer();
}

HRESULT CMovieSource::OpenImage(const void* bytes, size_t size)
{
    mState->image = static_cast<const uint8_t*>(bytes);
    // A null pointer counts as an empty image whatever size was passed.
    mState->imageSize = bytes != nullptr ? size : 0;
    return OpenContainer();
}

HRESULT CMovieSource::OpenContainer()
{
    TState& s = *mState;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_SIZE));
    s.io = buffer != nullptr ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, &s, TState::Read,
                                                  nullptr, TState::Seek)
                             : nullptr;
    s.format = avformat_alloc_context();
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (s.io == nullptr || s.format == nullptr || s.packet == nullptr || s.frame == nullptr)
    {
        // TState's destructor frees whichever of these were allocated. Only the raw buffer needs
        // care: without an I/O context nothing owns it, while with one the destructor frees it.
        av_free(s.io == nullptr ? buffer : nullptr);
        return Fail(E_OUTOFMEMORY, "out of memory");
    }
    // The I/O context and the limits have to be in place before the open, which already reads
    // through them. The custom I/O flag leaves pb to TState, so that avformat_close_input does not
    // free it.
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->probesize = PROBE_BYTES;
    s.format->max_analyze_duration = ANALYZE_MICROSECONDS;
    s.format->max_streams = MAX_STREAMS;
    s.format->interrupt_callback = {TState::Interrupted, &s};
    s.SetDeadline(OPEN_TIME_LIMIT);
    // Naming the AVI demuxer keeps FFmpeg from probing for other containers, so a file of another
    // kind fails here even if FFmpeg could read it.
    int code = avformat_open_input(&s.format, nullptr, av_find_input_format("avi"), nullptr);
    if (code < 0)
    {
        // The context was freed by the failed open.
        return Fail(VFW_E_UNKNOWN_FILE_TYPE, "not an AVI file: " + ErrorText(code));
    }
    // This reads ahead and may decode some packets to fill in parameters that the headers leave
    // out, within the probe limits set above.
    code = avformat_find_stream_info(s.format, nullptr);
    if (code < 0)
    {
        return Fail(VFW_E_INVALID_FILE_FORMAT, "broken streams: " + ErrorText(code));
    }
    s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoStream < 0)
    {
        return Fail(VFW_E_INVALID_FILE_FORMAT, "no video stream");
    }
    const AVStream* video = s.format->streams[s.videoStream];
    mWidth = video->codecpar->width;
    mHeight = video->codecpar->height;
    // The limit bounds what ConvertPicture allocates for each frame: at 4096 by 4096 the pitch is
    // 12288 and a picture takes 50331648 bytes.
    if (mWidth < 1 || mHeight < 1 || mWidth > MAX_MOVIE_SIDE || mHeight > MAX_MOVIE_SIDE)
    {
        return Fail(VFW_E_INVALID_FILE_FORMAT, "video of no usable size");
    }
    const AVRational rate = av_guess_frame_rate(s.format, const_cast<AVStream*>(video), nullptr);
    // The frame time is the inverse of the rate: 30000/1001 frames a second gives 1001/30000,
    // about 0.0334 s.
    mFrameTime = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : DEFAULT_FRAME_TIME;
    if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
    {
        mDuration = static_cast<double>(video->duration) * av_q2d(video->time_base);
    }
    // Giving the video stream as the related one prefers sound that belongs to the same program.
    // The result is negative when there is none, which StartDecoding checks.
    s.soundStream =
        av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.videoStream, nullptr, 0);
    return S_OK;
}

namespace
{
// A decoder for the stream with one thread of its own work (FFmpeg starts no threads then).
AVCodecContext* OpenDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr)
    {
        return nullptr;
    }
    context->thread_count = 1;
    // avcodec_free_context also sets the pointer to null, so an unknown codec, refused parameters
    // and a failed open all reach the caller as null.
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0)
    {
        avcodec_free_context(&context);
    }
    return context;
}
} // namespace

HRESULT CMovieSource::StartDecoding()
{
    TState& s = *mState;
    // A failed avformat_open_input sets the format pointer to null, so this catches a call after a
    // failed open as well as one before any open.
    if (s.format == nullptr || s.videoStream < 0)
    {
        return Fail(VFW_E_NOT_CONNECTED, "no movie open");
    }
    s.video = OpenDecoder(s.format->streams[s.videoStream]);
    if (s.video == nullptr)
    {
        return Fail(VFW_E_CANNOT_RENDER, "no decoder for its video");
    }
    if (s.soundStream >= 0)
    {
        s.sound = OpenDecoder(s.format->streams[s.soundStream]);
        const int channels = s.sound != nullptr ? s.sound->ch_layout.nb_channels : 0;
        // Without a decoder, channels is 0 and the test stops before it reads sample_rate. Freeing
        // leaves s.sound null, which HasSound, Next and Seek take to mean a silent movie.
        if (channels < 1 || s.sound->sample_rate <= 0)
        {
            avcodec_free_context(&s.sound);
        }
        // Channels after the second are left out, not mixed in: a six-channel stream plays its
        // first two.
        s.soundChannels = std::min(channels, MAX_SOUND_CHANNELS);
    }
    return S_OK;
}

bool CMovieSource::HasSound() const
{
    return mState->sound != nullptr;
}

int32_t CMovieSource::SoundRate() const
{
    return mState->sound != nullptr ? mState->sound->sample_rate : 0;
}

int32_t CMovieSource::SoundChannels() const
{
    // This is the reduced count that ConvertSound writes, not the decoder's own, so it fits the
    // one or two channels that CMovieSound::Open accepts.
    return mState->sound != nullptr ? mState->soundChannels : 0;
}

namespace
{
// The decoded picture as bottom-up BGR rows at the movie's size; false when it cannot be
// converted.
bool ConvertPicture(SwsContext** scaler, const AVFrame* frame, int32_t width, int32_t height,
                    std::vector<uint8_t>* pixels)
{
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    // The frame's own size is used for the input, as it may differ from the size declared by the
    // stream; the scaler brings each picture to the movie's size. The cached context is rebuilt
    // only when one of its parameters changes.
    if (frame->width < 1 || frame->height < 1 || sws_isSupportedInput(format) == 0)
    {
        return false;
    }
    *scaler = sws_getCachedContext(*scaler, frame->width, frame->height, format, width, height,
                                   AV_PIX_FMT_BGR24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT,
                                   nullptr, nullptr, nullptr);
    if (*scaler == nullptr)
    {
        return false;
    }
    // A width of 5 needs 15 bytes, padded to a pitch of 16. Filling with zeros first gives the
    // padding a defined value.
    const int32_t pitch = MoviePitch(width);
    pixels->assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
    // Writing the top row last, upwards through the buffer, gives DirectShow's bottom-up rows.
    uint8_t* rows[4] = {pixels->data() + static_cast<size_t>(height - 1) * pitch, nullptr, nullptr,
                        nullptr};
    // The negative stride makes the scaler step backwards: for 4 by 3 pixels, with a pitch of 12,
    // the top row is written at byte 24, the next at 12 and the last at 0.
    const int strides[4] = {-pitch, 0, 0, 0};
    return sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, rows, strides) > 0;
}

void ConvertSound(const AVFrame* frame, int32_t channels, std::vector<int16_t>* sound)
{
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int inputChannels = frame->ch_layout.nb_channels;
    sound->resize(static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels));
    for (int i = 0; i < frame->nb_samples; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            // Planar formats keep one plane per channel, indexed by sample alone. Interleaved ones
            // have a single plane stepped by the input's channel count, even when fewer are kept:
            // with six channels, sample 10 of channel 1 is at index 61.
            const uint8_t* plane = planar ? frame->extended_data[c] : frame->extended_data[0];
            const size_t index =
                planar ? static_cast<size_t>(i) : static_cast<size_t>(i) * inputChannels + c;
            (*sound)[static_cast<size_t>(i) * channels + c] = ToS16(plane, format, index);
        }
    }
}
} // namespace

// The decoders are emptied before they are fed: pictures first, then sound, and only when neither
// has anything ready is another packet read. Emptying them first keeps them from refusing a packet
// because output is still waiting. One packet may yield several units or none, hence the loop.
eMovieUnit CMovieSource::Next(TMovieFrame* frame, std::vector<int16_t>* sound)
{
    TState& s = *mState;
    if (s.video == nullptr)
    {
        return eMovieUnitEnd;
    }
    // One deadline covers the whole call, however many packets it takes to get a unit.
    s.SetDeadline(READ_TIME_LIMIT);
    for (;;)
    {
        while (avcodec_receive_frame(s.video, s.frame) == 0)
        {
            const int64_t pts = s.frame->best_effort_timestamp;
            const bool converted =
                ConvertPicture(&s.scaler, s.frame, mWidth, mHeight, &frame->pixels);
            const double start =
                pts != AV_NOPTS_VALUE ? s.Seconds(pts, s.videoStream) : s.lastVideoEnd;
            av_frame_unref(s.frame);
            // A picture that cannot be converted is skipped without advancing lastVideoEnd, and
            // the loop asks the decoder for the next one.
            if (converted)
            {
                frame->start = start;
                frame->end = start + mFrameTime;
                s.lastVideoEnd = frame->end;
                return eMovieUnitVideo;
            }
        }
        if (s.sound != nullptr && avcodec_receive_frame(s.sound, s.frame) == 0)
        {
            ConvertSound(s.frame, s.soundChannels, sound);
            av_frame_unref(s.frame);
            return eMovieUnitSound;
        }
        // This is reached only when both decoders gave nothing, so after the flush the movie is
        // over. Further calls return the end again until Seek clears the flag.
        if (s.flushed)
        {
            return eMovieUnitEnd;
        }
        if (av_read_frame(s.format, s.packet) < 0)
        {
            // The end of the file, or a break in it: what the decoders hold still plays.
            avcodec_send_packet(s.video, nullptr);
            if (s.sound != nullptr)
            {
                avcodec_send_packet(s.sound, nullptr);
            }
            s.flushed = true;
            continue;
        }
        // A packet the decoder refuses is a damaged frame: it is dropped.
        if (s.packet->stream_index == s.videoStream)
        {
            avcodec_send_packet(s.video, s.packet);
        }
        else if (s.sound != nullptr && s.packet->stream_index == s.soundStream)
        {
            avcodec_send_packet(s.sound, s.packet);
        }
        // av_read_frame hands over a reference with each packet. It is dropped here whether the
        // packet was decoded, refused or belonged to a stream that is not used.
        av_packet_unref(s.packet);
    }
}

bool CMovieSource::Seek(double seconds)
{
    TState& s = *mState;
    if (s.video == nullptr)
    {
        return false;
    }
    s.SetDeadline(READ_TIME_LIMIT);
    const AVStream* video = s.format->streams[s.videoStream];
    const int64_t start = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    // Seconds become ticks of the stream, rounded down so as not to pass the time asked for: 2.5 s
    // with a time base of 1/25 and a start of 10 gives 62 + 10 = 72. Negative times count as 0.
    const int64_t target =
        start + static_cast<int64_t>(std::floor(std::max(seconds, 0.0) / av_q2d(video->time_base)));
    // The second call is made only if the first fails. Its range ends at the target, so it too
    // asks for a place no later than that, from which the caller can decode forward.
    if (av_seek_frame(s.format, s.videoStream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(s.format, s.videoStream, INT64_MIN, target, target, 0) < 0)
    {
        mProblem = "cannot seek";
        return false;
    }
    // The decoders may still hold frames from the old position, which would otherwise come out
    // after the seek. Flushing also lets a decoder that was told of the end accept packets again.
    avcodec_flush_buffers(s.video);
    if (s.sound != nullptr)
    {
        avcodec_flush_buffers(s.sound);
    }
    s.flushed = false;
    s.lastVideoEnd = seconds;
    return true;
}
