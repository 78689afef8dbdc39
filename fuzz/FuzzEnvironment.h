// The process-wide surroundings of a fuzz target that needs the settings singleton: scratch folders and
// platform settings made once, a handler that keeps nothing, and a construction-reference module whose
// occupied references F1, F2, F3, F5 and F1000 make up the F catalogue.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/W6erSettings.h"
#include "testing/ConstructionReferences.h"
#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"
#include "wrl/WError.h"

namespace hxfuzz {

class SettingsWorld {
  public:
    SettingsWorld() {
        W_Error error;
        if (!W_V6Settings::InitInstance(error)) std::abort();
        env.EnterRoot();
        if (!constructref.RegisterAsProvider()) std::abort();
        hxtest::AnswerConstructionReferences(
            constructref,
            {{u"F1", true}, {u"F2", true}, {u"F3", true}, {u"F4", false}, {u"F5", true}, {u"F1000", true}});
        WSetActiveErrorHandler(&silent);
    }

    // The installation counts as Unicode while the layer library lies in the current folder.
    void SetTecUnicode(bool unicode) {
        if (unicode == unicode_) return;
        const std::filesystem::path marker = env.Root() / "Wlayer32U.dll";
        std::error_code ec;
        if (unicode)
            std::ofstream(marker).put('x');
        else
            std::filesystem::remove(marker, ec);
        unicode_ = unicode;
    }

    W_RecordingErrorHandler silent{0};  // keeps nothing; outlives the environment that restores the handler
    hxtest::Environment env;
    hxtest::FakeModule constructref{"constructref32"};

  private:
    bool unicode_ = false;
};

inline SettingsWorld& World() {
    static SettingsWorld world;
    return world;
}

}  // namespace hxfuzz
