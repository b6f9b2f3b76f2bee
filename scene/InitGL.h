#pragma once
// Creates and releases the scene's GL rendering context.
#include "platform/Platform.h"

namespace sparks {

extern platform::GLContextHandle glContext;  // 0 until initGL creates one

// The pixel format the scene asks for: RGBA, double-buffered, 16 colour bits,
// 16 alpha bits, 24 depth bits.
platform::PixelFormatDescriptor scenePixelFormat();
// Without a fitting pixel format no context is made; the scene runs on
// without drawing anything visible.
void initGL(platform::Platform& platform, platform::DeviceContext dc);
void shutdownGL(platform::Platform& platform);

}  // namespace sparks
