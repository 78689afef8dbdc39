// Platform services: the setting server (mandator redirection) and the user manager.
#pragma once

#include "waf/WSettings.h"

class W_SettingServerSystemSettings {
  public:
    // Whether the platform redirects the mandator to the default one.
    bool IsRedirectedToDefaultMandator() const { return redirected_; }
    void SetRedirectedToDefaultMandator(bool on) { redirected_ = on; }

  private:
    bool redirected_ = false;
};

class W_TaviSettingServer {
  public:
    const W_SettingServerSystemSettings& GetSystemSettings() const { return system_; }
    W_SettingServerSystemSettings& SystemSettings() { return system_; }

  private:
    W_SettingServerSystemSettings system_;
};

W_TaviSettingServer& WGetTaviSettingServer();

// The user manager answers for the current user of the framework settings.
class W_UserManager {
  public:
    W_ID GetCurrentUserId() const { return WGetSettings().GetUser().GetId(); }
    W_LStringW GetCurrentUserShortName() const { return WGetSettings().GetUser().GetShortName(); }
};

W_UserManager& WGetUserManager();
