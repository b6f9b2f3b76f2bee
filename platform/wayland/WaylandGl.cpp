// GL through EGL with the desktop OpenGL API. The scene draws into one
// framebuffer object the size of its window, the whole desktop; presenting a
// frame copies each output's part of it into that output's EGL surface and
// swaps that surface. One scene therefore spans every output, as it spans
// every monitor on X11, and the scene needs no change. eglSwapInterval(0)
// keeps one output's swap from waiting on the others.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

#include "platform/wayland/WaylandPlatform.h"
#include "platform/wayland/WaylandState.h"

namespace platform::wayland {
namespace {

// The framebuffer-object calls, which libGL does not export for every version.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
    bool loaded = false;
};

FramebufferCalls gl;

template <typename Call>
void load(Call& call, const char* name) {
    call = reinterpret_cast<Call>(eglGetProcAddress(name));
}

bool loadFramebufferCalls() {
    if (gl.loaded) return true;
    load(gl.genFramebuffers, "glGenFramebuffers");
    load(gl.deleteFramebuffers, "glDeleteFramebuffers");
    load(gl.bindFramebuffer, "glBindFramebuffer");
    load(gl.genRenderbuffers, "glGenRenderbuffers");
    load(gl.deleteRenderbuffers, "glDeleteRenderbuffers");
    load(gl.bindRenderbuffer, "glBindRenderbuffer");
    load(gl.renderbufferStorage, "glRenderbufferStorage");
    load(gl.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    load(gl.blitFramebuffer, "glBlitFramebuffer");
    gl.loaded = gl.genFramebuffers && gl.deleteFramebuffers && gl.bindFramebuffer && gl.genRenderbuffers &&
                gl.deleteRenderbuffers && gl.bindRenderbuffer && gl.renderbufferStorage && gl.framebufferRenderbuffer &&
                gl.blitFramebuffer;
    return gl.loaded;
}

// An opaque configuration: with alpha the compositor would blend the scene's
// clear colour (alpha 0) with whatever lies below.
EGLConfig chooseConfig(EGLDisplay egl) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(egl, wanted, nullptr, 0, &count) || count <= 0) return nullptr;
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglChooseConfig(egl, wanted, configs.data(), count, &count);
    for (EGLConfig config : configs) {
        EGLint alpha = 0;
        eglGetConfigAttrib(egl, config, EGL_ALPHA_SIZE, &alpha);
        if (alpha == 0) return config;
    }
    return configs.front();
}

void makeCurrentOn(WaylandState& s, EGLSurface surface, EGLContext context) {
    eglMakeCurrent(s.egl, surface, surface, context);
}

void bindSceneFramebuffer(WaylandState& s) {
    if (s.framebuffer.frame) gl.bindFramebuffer(GL_FRAMEBUFFER, s.framebuffer.frame);
}

void dropFramebuffer(WaylandState& s) {
    Framebuffer& f = s.framebuffer;
    if (f.frame) gl.deleteFramebuffers(1, &f.frame);
    if (f.colour) gl.deleteRenderbuffers(1, &f.colour);
    if (f.depth) gl.deleteRenderbuffers(1, &f.depth);
    f = Framebuffer{};
}

}  // namespace

bool initEgl(WaylandState& s) {
    if (s.egl != EGL_NO_DISPLAY) return s.config != nullptr;
    s.egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(s.display));
    EGLint major = 0, minor = 0;
    if (s.egl == EGL_NO_DISPLAY || !eglInitialize(s.egl, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "sparks: EGL with desktop OpenGL is not available on this compositor\n");
        s.config = nullptr;
        return false;
    }
    s.config = chooseConfig(s.egl);
    if (!s.config) std::fprintf(stderr, "sparks: EGL offers no configuration to draw a window with\n");
    return s.config != nullptr;
}

void makeEglWindow(WaylandState& s, OutputSurface& surface) {
    if (surface.eglWindow || !surface.surface || !initEgl(s)) return;
    surface.eglWindow = wl_egl_window_create(surface.surface, surface.width, surface.height);
    if (!surface.eglWindow) return;
    surface.eglSurface =
        eglCreateWindowSurface(s.egl, s.config, reinterpret_cast<EGLNativeWindowType>(surface.eglWindow), nullptr);
    if (surface.eglSurface == EGL_NO_SURFACE) {
        wl_egl_window_destroy(surface.eglWindow);
        surface.eglWindow = nullptr;
    }
}

void dropEglWindow(WaylandState& s, OutputSurface& surface) {
    if (surface.eglSurface != EGL_NO_SURFACE) {
        // Not current any more, so that destroying it frees it now.
        if (eglGetCurrentSurface(EGL_DRAW) == surface.eglSurface) {
            const auto context = s.contexts.find(s.currentContext);
            makeCurrentOn(s, EGL_NO_SURFACE, context == s.contexts.end() ? EGL_NO_CONTEXT : context->second);
            bindSceneFramebuffer(s);
        }
        eglDestroySurface(s.egl, surface.eglSurface);
    }
    if (surface.eglWindow) wl_egl_window_destroy(surface.eglWindow);
    surface.eglSurface = EGL_NO_SURFACE;
    surface.eglWindow = nullptr;
}

void resizeFramebuffer(WaylandState& s, int width, int height) {
    if (!s.currentContext || !loadFramebufferCalls()) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    Framebuffer& f = s.framebuffer;
    if (f.frame && f.width == width && f.height == height) return;
    if (!f.frame) {
        gl.genFramebuffers(1, &f.frame);
        gl.genRenderbuffers(1, &f.colour);
        gl.genRenderbuffers(1, &f.depth);
    }
    gl.bindRenderbuffer(GL_RENDERBUFFER, f.colour);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, f.depth);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gl.bindFramebuffer(GL_FRAMEBUFFER, f.frame);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.colour);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f.depth);
    f.width = width;
    f.height = height;
}

void releaseGl(WaylandState& s) {
    if (s.egl == EGL_NO_DISPLAY) return;
    if (s.currentContext) dropFramebuffer(s);
    eglMakeCurrent(s.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (auto& [handle, record] : s.windows)
        for (auto& surface : record.surfaces) dropEglWindow(s, *surface);
    for (auto& [handle, context] : s.contexts) eglDestroyContext(s.egl, context);
    s.contexts.clear();
    s.currentContext = 0;
    s.currentWindow = 0;
    eglTerminate(s.egl);
    s.egl = EGL_NO_DISPLAY;
}

// A device context is its window's handle.
DeviceContext WaylandPlatform::getDC(WindowHandle w) { return s_->live(w) ? w : 0; }

int WaylandPlatform::choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor&) {
    return s_->live(dc) && initEgl(*s_) ? 1 : 0;
}

bool WaylandPlatform::setPixelFormat(DeviceContext dc, int format, const PixelFormatDescriptor&) {
    return format == 1 && s_->live(dc) && s_->config;
}

GLContextHandle WaylandPlatform::createContext(DeviceContext dc) {
    WaylandState& s = *s_;
    if (!s.live(dc) || !initEgl(s)) return 0;
    // The scene draws in immediate mode: a compatibility profile.
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(s.egl, s.config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "sparks: cannot create an OpenGL context with EGL\n");
        return 0;
    }
    const GLContextHandle handle = s.nextContext++;
    s.contexts[handle] = context;
    return handle;
}

bool WaylandPlatform::makeCurrent(DeviceContext dc, GLContextHandle context) {
    WaylandState& s = *s_;
    if (s.egl == EGL_NO_DISPLAY) return false;
    if (context == 0) {
        if (s.currentContext) dropFramebuffer(s);
        eglMakeCurrent(s.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        s.currentContext = 0;
        s.currentWindow = 0;
        return true;
    }
    const auto found = s.contexts.find(context);
    WindowRecord* r = s.live(dc);
    if (found == s.contexts.end() || !r) return false;
    // No surface: the window's outputs may not have one yet, and the scene
    // draws into the framebuffer object in any case.
    if (!eglMakeCurrent(s.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, found->second) || !loadFramebufferCalls()) {
        std::fprintf(stderr, "sparks: cannot draw with the OpenGL context\n");
        return false;
    }
    if (s.currentContext != context) s.framebuffer = Framebuffer{};
    s.currentContext = context;
    s.currentWindow = dc;
    resizeFramebuffer(s, r->width, r->height);
    bindSceneFramebuffer(s);
    return true;
}

bool WaylandPlatform::deleteContext(GLContextHandle context) {
    WaylandState& s = *s_;
    const auto found = s.contexts.find(context);
    if (found == s.contexts.end()) return false;
    if (s.currentContext == context) makeCurrent(0, 0);
    eglDestroyContext(s.egl, found->second);
    s.contexts.erase(found);
    return true;
}

bool WaylandPlatform::swapBuffers(DeviceContext dc) {
    WaylandState& s = *s_;
    WindowRecord* r = s.live(dc);
    const auto context = s.contexts.find(s.currentContext);
    if (!r || s.currentWindow != dc || context == s.contexts.end() || !s.framebuffer.frame) return false;
    // Binding a surface for the first time sets the context's viewport to
    // its size; the scene's own must survive that.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    bool all = true;
    for (auto& surface : r->surfaces) {
        const Output* output = s.outputNamed(surface->outputName);
        if (!output || surface->eglSurface == EGL_NO_SURFACE) continue;
        makeCurrentOn(s, surface->eglSurface, context->second);
        if (!surface->intervalSet) {
            eglSwapInterval(s.egl, 0);
            surface->intervalSet = true;
        }
        // The output's part of the window, in GL's bottom-up rows.
        const int x0 = output->left() - r->left;
        const int y0 = r->height - (output->top() - r->top) - output->height();
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, s.framebuffer.frame);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Same size as a rule (the surface is the output's size): a plain
        // copy then, which the software driver does without a shader.
        const bool sameSize = surface->width == output->width() && surface->height == output->height();
        gl.blitFramebuffer(x0, y0, x0 + output->width(), y0 + output->height(), 0, 0, surface->width, surface->height,
                           GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        if (!eglSwapBuffers(s.egl, surface->eglSurface)) all = false;
    }
    // The last surface stays current: the scene draws into the framebuffer
    // object whichever surface is.
    bindSceneFramebuffer(s);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return all;
}

}  // namespace platform::wayland
