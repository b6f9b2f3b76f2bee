#pragma once
// A loaded main window on the recording platform and GL stand-in, with access
// to the scene's private state.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fake/FakePlatform.h"
#include "scene/InitGL.h"
#include "scene/Mainform.h"
#include "shell/PreviewEmbedding.h"
#include "shell/Screensaver.h"
#include "tests/gl/GLRecorder.h"

namespace sparks {

struct MainformTestPeer {
    static std::int32_t& lastFrameTime(Mainform& f) { return f.lastFrameTime; }
    static std::int16_t& frameCount(Mainform& f) { return f.frameCount; }
    static std::int32_t& lastSecondTime(Mainform& f) { return f.lastSecondTime; }
    static double& fps(Mainform& f) { return f.fps; }
    static std::int16_t& mouseMoveCount(Mainform& f) { return f.mouseMoveCount; }
    static std::int32_t& spawnedCount(Mainform& f) { return f.spawnedCount; }
    static std::int32_t widthPx(Mainform& f) { return f.widthPx; }
    static std::int32_t heightPx(Mainform& f) { return f.heightPx; }
    static bool slotFilled(Mainform& f, int slot) {
        return (*f.particles)[static_cast<std::size_t>(slot - 1)] != nullptr;
    }
    static int filledSlots(Mainform& f) {
        int n = 0;
        for (const auto& p : *f.particles) n += p != nullptr;
        return n;
    }
    static Particle& particle(Mainform& f, int slot) { return f.particleAt(slot); }
    static bool hasLod(Mainform& f) { return f.lod_.has_value(); }
    static LOD& lod(Mainform& f) { return f.lod(); }
    static const Genome& genome(Mainform& f) { return f.genome(); }
    // A fresh controller whose "Triangles" reads exactly n.
    static void setCount(Mainform& f, double n) {
        f.lod_.reset();
        f.lod().addSetting("Triangles", n, n, 0);
    }
    static void particlePass(Mainform& f) { f.particlePass(); }
    static void firstSpawn(Mainform& f, Particle& p, ColourType& s, ColourType& e) { f.firstSpawn(p, s, e); }
    static void respawn(Mainform& f, Particle& p, ColourType& s, ColourType& e) { f.respawn(p, s, e); }
};

using Peer = MainformTestPeer;

class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        screensaver::resetModuleState();
        screensaver::platformInUse = &fake;
        screensaver::mainform = &form;
        form.previewHooks = shell::previewHooks();
        glContext = 0;
        glrec::recorder().clear();
        glrec::recorder().elapsedMs = 0;
        form.load();
    }

    // Runs f, which must end the program; returns false if it did not.
    template <typename F>
    bool ends(F&& f) {
        try {
            f();
        } catch (const platform::fake::ProgramEnded& e) {
            return e.status == 0;
        }
        return false;
    }

    platform::fake::FakePlatform fake;
    Mainform form{fake};
};

// Start-up through the start-up routine, with no window loaded beforehand.
class StartTest : public ::testing::Test {
protected:
    StartTest() {
        screensaver::resetModuleState();
        glContext = 0;
        glrec::recorder().clear();
        glrec::recorder().elapsedMs = 0;
    }

    Mainform& form() { return *screensaver::mainform; }

    // Runs Main; returns the exit status, or -1 when Main returned.
    int run(const std::string& args) {
        try {
            screensaver::Main(fake, screensaver::readArgumentText(args));
        } catch (const platform::fake::ProgramEnded& e) {
            return e.status;
        }
        return -1;
    }

    // Index of the first call equal to `call` at or after `from`; calls.size() when none.
    std::size_t position(const std::string& call, std::size_t from = 0) {
        auto it = std::find(fake.calls.begin() + static_cast<std::ptrdiff_t>(from), fake.calls.end(), call);
        return static_cast<std::size_t>(it - fake.calls.begin());
    }

    platform::fake::FakePlatform fake;
};

}  // namespace sparks
