// The counting layer: libepoxy reaches every GL function through a global function pointer, so
// each counted function's pointer is pointed at a wrapper of the same type that counts the call
// and goes on to the driver's function, looked up by name. Timed, the wrapper also adds up the
// time spent in the driver's function, on the wall clock and on the calling thread's clock.
#include "d3d9_gl_calls.h"
#include "bench_clock.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace
{
// Puts a counting wrapper into libepoxy's function pointers and takes it out again. Installing
// fetches each driver function by name and points the slot at the wrapper; from then on a call
// through libepoxy raises the shared total, optionally times the driver, and passes its arguments
// and result through unchanged. The totals run on across installs and removals, so a caller reads
// them before and after the work and subtracts. They are plain variables without locking, so the
// counted calls should come from one thread at a time.
u64 gCalls = 0;
// Read by the wrappers at every call, so it applies to all the functions at once.
bool gTimed = false;
u64 gNanoseconds = 0;
u64 gThreadNanoseconds = 0;

// Adds the time from its making to its end to the driver's time.
struct TDriverTime
{
    // The wall clock is read first here and last in the destructor, so the thread's interval lies
    // inside the wall interval. Members are initialised in the order they are declared, so
    // swapping these two lines would change that.
    u64 start = Now();
    u64 threadStart = ThreadNanoseconds();
    // Runs after the driver's function has returned. A call that sleeps 5 ms waiting for the GPU
    // adds about 5 ms to the wall time and next to nothing to the thread's time.
    ~TDriverTime()
    {
        gThreadNanoseconds += ThreadNanoseconds() - threadStart;
        gNanoseconds += Now() - start;
    }
};

// Declared without a body, so that only the specialisation for function pointers can be used; a
// slot of another type fails to compile.
template <auto SLOT, class F> struct TCounted;

// The slot's address is part of the type, so each GL function gets its own real pointer and its
// own Call. The signature would not be enough: glCullFace and glFrontFace both take one GLenum and
// return nothing, and would share a single wrapper.
template <auto SLOT, class R, class... A> struct TCounted<SLOT, R (*)(A...)>
{
    // The driver's function, null until Install finds it. Call does not check it, which holds
    // because Install puts Call in the slot only when this is set.
    static inline R (*real)(A...) = nullptr;

    // Stored in the slot itself, so it must have exactly the driver function's parameters and
    // result.
    static R Call(A... arguments)
    {
        ++gCalls;
        if (gTimed)
        {
            // Lives until the return expression has been evaluated, so its destructor closes the
            // interval after the driver's call. The same form serves functions that return
            // nothing.
            TDriverTime time;
            return real(arguments...);
        }
        // The untimed path reads no clock, which keeps the wrapper's own cost to a counter and a
        // test.
        return real(arguments...);
    }

    // Needs SDL to have its GL library loaded and the context current, so it belongs after the
    // creation of the device or context.
    static void Install(const char* name)
    {
        // Looked up by name instead of being read from the slot: a slot not yet used holds
        // libepoxy's own resolver, which on its first call writes the driver's address into the
        // slot and would push the wrapper out. It also means a second Install finds the driver's
        // function again and not the wrapper, so calls are not counted twice.
        real = reinterpret_cast<R (*)(A...)>(SDL_GL_GetProcAddress(name));
        // A function the lookup does not find keeps its slot as it was; calls to it go uncounted.
        if (real != nullptr)
        {
            *SLOT = Call;
        }
    }

    // Puts the driver's address in the slot, not whatever was there before Install, so a slot
    // libepoxy had not resolved yet ends up resolved. Without an earlier Install it does nothing,
    // and running it twice is harmless because real is kept.
    static void Remove()
    {
        if (real != nullptr)
        {
            *SLOT = real;
        }
    }
};

// Every GL function either side calls, without its "gl" (a gl name is a macro of libepoxy's).
#define VANDRE_COUNTED_GL_FUNCTIONS(X)                                                             \
    X(ActiveTexture)                                                                               \
    X(AttachShader)                                                                                \
    X(BindAttribLocation)                                                                          \
    X(BindBuffer)                                                                                  \
    X(BindFramebuffer)                                                                             \
    X(BindRenderbuffer)                                                                            \
    X(BindSampler)                                                                                 \
    X(BindTexture)                                                                                 \
    X(BindVertexArray)                                                                             \
    X(BlendColor)                                                                                  \
    X(BlendEquation)                                                                               \
    X(BlendFunc)                                                                                   \
    X(BlitFramebuffer)                                                                             \
    X(BufferData)                                                                                  \
    X(BufferSubData)                                                                               \
    X(Clear)                                                                                       \
    X(ClearColor)                                                                                  \
    X(ClearDepth)                                                                                  \
    X(ClearStencil)                                                                                \
    X(ClientWaitSync)                                                                              \
    X(ColorMask)                                                                                   \
    X(CompileShader)                                                                               \
    X(CompressedTexImage2D)                                                                        \
    X(CreateProgram)                                                                               \
    X(CreateShader)                                                                                \
    X(CullFace)                                                                                    \
    X(DeleteBuffers)                                                                               \
    X(DeleteFramebuffers)                                                                          \
    X(DeleteProgram)                                                                               \
    X(DeleteRenderbuffers)                                                                         \
    X(DeleteShader)                                                                                \
    X(DeleteSync)                                                                                  \
    X(DeleteTextures)                                                                              \
    X(DepthFunc)                                                                                   \
    X(DepthMask)                                                                                   \
    X(DepthRange)                                                                                  \
    X(Disable)                                                                                     \
    X(DisableVertexAttribArray)                                                                    \
    X(DrawArrays)                                                                                  \
    X(DrawElements)                                                                                \
    X(DrawElementsBaseVertex)                                                                      \
    X(Enable)                                                                                      \
    X(EnableVertexAttribArray)                                                                     \
    X(FenceSync)                                                                                   \
    X(FramebufferRenderbuffer)                                                                     \
    X(FramebufferTexture2D)                                                                        \
    X(FrontFace)                                                                                   \
    X(GenBuffers)                                                                                  \
    X(GenFramebuffers)                                                                             \
    X(GenRenderbuffers)                                                                            \
    X(GenSamplers)                                                                                 \
    X(GenTextures)                                                                                 \
    X(GenVertexArrays)                                                                             \
    X(GetProgramInfoLog)                                                                           \
    X(GetProgramiv)                                                                                \
    X(GetShaderInfoLog)                                                                            \
    X(GetShaderiv)                                                                                 \
    X(GetUniformLocation)                                                                          \
    X(LinkProgram)                                                                                 \
    X(MapBufferRange)                                                                              \
    X(PixelStorei)                                                                                 \
    X(PolygonMode)                                                                                 \
    X(PolygonOffset)                                                                               \
    X(ReadPixels)                                                                                  \
    X(RenderbufferStorage)                                                                         \
    X(SamplerParameterf)                                                                           \
    X(SamplerParameterfv)                                                                          \
    X(SamplerParameteri)                                                                           \
    X(Scissor)                                                                                     \
    X(ShaderSource)                                                                                \
    X(StencilFunc)                                                                                 \
    X(StencilMask)                                                                                 \
    X(StencilOp)                                                                                   \
    X(TexImage2D)                                                                                  \
    X(TexParameteri)                                                                               \
    X(Uniform1f)                                                                                   \
    X(Uniform1fv)                                                                                  \
    X(Uniform1i)                                                                                   \
    X(Uniform2f)                                                                                   \
    X(Uniform2fv)                                                                                  \
    X(Uniform3f)                                                                                   \
    X(Uniform3fv)                                                                                  \
    X(Uniform4f)                                                                                   \
    X(Uniform4fv)                                                                                  \
    X(UniformMatrix3fv)                                                                            \
    X(UniformMatrix4fv)                                                                            \
    X(UnmapBuffer)                                                                                 \
    X(UseProgram)                                                                                  \
    X(VertexAttrib4f)                                                                              \
    X(VertexAttribPointer)                                                                         \
    X(Viewport)

// For Clear this names TCounted<&epoxy_glClear, decltype(epoxy_glClear)>; the second argument is
// the pointer's type, from which the specialisation takes the result and parameters.
#define VANDRE_COUNTED(name) TCounted<&epoxy_gl##name, decltype(epoxy_gl##name)>
// For Clear this becomes a call of Install("glClear"). The semicolon is part of the macro because
// the list sets its entries side by side with nothing between them, so the list is used without
// one of its own.
#define VANDRE_INSTALL(name) VANDRE_COUNTED(name)::Install("gl" #name);
#define VANDRE_REMOVE(name) VANDRE_COUNTED(name)::Remove();
} // namespace

// Counts without timing, and turns timing off if the timer was installed before. The totals are
// left as they are.
void InstallGLCallCounter()
{
    gTimed = false;
    VANDRE_COUNTED_GL_FUNCTIONS(VANDRE_INSTALL)
}

// Counts as well as times. Each call then also pays for four clock reads, so the time of a whole
// frame measured with the timer in place is longer than one without it.
void InstallGLCallTimer()
{
    gTimed = true;
    VANDRE_COUNTED_GL_FUNCTIONS(VANDRE_INSTALL)
}

// Leaves the totals and the timing flag alone, so the figures can still be read afterwards.
void RemoveGLCallCounter(){VANDRE_COUNTED_GL_FUNCTIONS(VANDRE_REMOVE)}

// A running total since the program started. With readings of 1000 before and 2007 after a frame,
// the frame made 1007 calls.
u64 GLCallCount()
{
    return gCalls;
}

// Wall time spent inside driver functions, waiting included. It grows only while the timer is
// installed, and like the count it is meant to be read twice and subtracted.
u64 GLCallNanoseconds()
{
    return gNanoseconds;
}

// Processor time the calling thread spent inside driver functions; work the driver hands to
// threads of its own is not in it. Taken from the wall time over the same span, it shows roughly
// how long the calls waited.
u64 GLCallThreadNanoseconds()
{
    return gThreadNanoseconds;
}
