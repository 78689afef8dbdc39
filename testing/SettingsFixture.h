// Test fixtures: each test gets its own temporary, mandator, mandant and log folders, the platform's settings
// pointed at them, and a recording active error handler.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/W6erSettings.h"
#include "waf/WSettings.h"
#include "wrl/WError.h"

namespace hxtest {

// RAII environment: folders under a fresh scratch root, platform settings, error handler. Restores the
// platform's state (settings, handler, current folder) when destroyed.
class Environment {
  public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path TempDir() const { return root_ / "temp" / "hx"; }
    std::filesystem::path MandatorDir() const { return root_ / "mandator"; }
    std::filesystem::path MandantDir() const { return root_ / "mandant"; }
    std::filesystem::path LogBaseDir() const { return root_ / "logbase"; }
    W_RecordingErrorHandler& Handler() { return handler_; }

    // Makes the scratch root the process's current folder until the environment ends.
    void EnterRoot();
    // Writes a file (creating its folders) and answers its path.
    std::filesystem::path WriteFile(const std::filesystem::path& relative, const std::string& bytes) const;
    static std::string ReadFile(const std::filesystem::path& path);
    static W_LStringW Text(const std::filesystem::path& path) { return W_LStringW(path.string()); }

  private:
    std::filesystem::path root_;
    std::filesystem::path previousDir_;
    W_RecordingErrorHandler handler_;
    IErrorHandler* previousHandler_ = nullptr;
};

// A test with the environment but no settings singleton.
class PlatformTest : public ::testing::Test {
  protected:
    Environment env;
};

// A test with the settings singleton created in the environment and released afterwards.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    W_V6Settings& Settings() { return W_V6Settings::Instance(); }
    Environment env;
};

}  // namespace hxtest
