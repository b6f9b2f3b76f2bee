#pragma once
// A loaded main window on the recording platform and GL stand-in, with access
// to the scene's private state.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fake/FakePlatform.h"
#include "scene/InitGL.h"
#include "scene/Mainform.h"
#include "shell/PreviewEmbedding.h"
#include "shell/Screensaver.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/MainformTestPeer.h"

namespace sparks {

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
        glrec::recorder().pacingMicros = 0;
        form.load();
    }

    // Runs f, which must end the run with status 0: ask for the end (a
    // handler), return once it was asked for (the frame loop, set-up), or end
    // the program (the start-up routine). False if it did none of them.
    template <typename F>
    bool ends(F&& f) {
        const bool before = fake.endRequested();
        try {
            f();
        } catch (const platform::fake::ProgramEnded& e) {
            return e.status == 0;
        }
        return !before && fake.endRequested() && fake.endStatus() == 0;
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
        glrec::recorder().pacingMicros = 0;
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
