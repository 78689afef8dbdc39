/*
 * Gives a test its own scratch folder, points the platform's settings into it and installs an
 * error handler that records. The constructor keeps the current folder and the handler it
 * replaces; the destructor puts both back, resets the settings and deletes the folder tree.
 * SettingsTest adds the settings singleton, created in SetUp once the environment stands and
 * released in TearDown while it still does.
 */
#include "testing/SettingsFixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "wpc/WSettingServer.h"

namespace fs = std::filesystem;

namespace hxtest {

namespace {
fs::path NewScratchRoot() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("hxtest-" + std::to_string(gen()));
        std::error_code ec;
        // An existing folder makes create_directory answer false, so another run's folder is never
        // shared and the next random number is tried.
        if (fs::create_directory(p, ec)) return p;
    }
    throw std::runtime_error("cannot create a scratch folder");
}
}  // namespace

Environment::Environment() : root_(NewScratchRoot()), previousDir_(fs::current_path()) {
    previousHandler_ = WSetActiveErrorHandler(&handler_);
    W_Settings& s = WGetSettings();
    s.Reset();
    s.SystemSettings().SetSetting(W_SystemSettingRole::TempPath, Text(TempDir()));
    s.SystemSettings().SetSetting(W_SystemSettingRole::MandatorPath, Text(MandatorDir()));
    s.SystemSettings().SetSetting(W_SystemSettingRole::MandantDirectory, Text(MandantDir()) + "/");
    s.SystemSettings().SetSetting(W_SystemSettingRole::LogBaseFolder, Text(LogBaseDir()));
    s.SystemSettings().SetSetting(W_SystemSettingRole::VersionId, "1");
    s.User().Set(W_ID(1), "tester");
    WGetLanguageSettings().SetLanguage(W_LStringW());
    WGetTaviSettingServer().SystemSettings().SetRedirectedToDefaultMandator(false);
}

Environment::~Environment() {
    std::error_code ec;
    // EnterRoot may have made the scratch root current, so the process leaves it before it is
    // deleted. The error code overloads keep the destructor from throwing.
    fs::current_path(previousDir_, ec);
    W_V6Settings::ReleaseInstance();
    WGetSettings().Reset();
    WGetLanguageSettings().SetLanguage(W_LStringW());
    // handler_ ends with this object and must not stay active, so null is set if the saved pointer
    // is handler_ itself.
    WSetActiveErrorHandler(previousHandler_ == &handler_ ? nullptr : previousHandler_);
    fs::remove_all(root_, ec);
}

void Environment::EnterRoot() {
    fs::current_path(root_);
}

fs::path Environment::WriteFile(const fs::path& relative, const std::string& bytes) const {
    // An absolute path is used as it stands and may lie outside the scratch root.
    fs::path p = relative.is_absolute() ? relative : root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string Environment::ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void SettingsTest::SetUp() {
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error))
        << error.ToText().ToUtf8() << env.Handler().Errors().size();
}

void SettingsTest::TearDown() {
    W_V6Settings::ReleaseInstance();
}

}  // namespace hxtest
