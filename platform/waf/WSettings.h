// Settings of the application framework: system settings by role, the current user, the product version and
// the language settings. The host sets all of them through this API; nothing is read from the system.
#pragma once

#include <map>
#include <memory>

#include "wrl/WId.h"
#include "wrl/WString.h"

// The entries of the system settings, read by role.
enum class W_SystemSettingRole {
    TempPath,          // the module's temporary folder
    MandatorPath,      // the mandator folder
    MandantDirectory,  // the mandant's folder, the base of its "STD" folder
    VersionId,         // the version id handed to module servers
    LogBaseFolder,     // the folder under which "logs" lies
    Database,          // the application object's SQL database file (empty: none)
};

class ISystemSettings {
  public:
    virtual ~ISystemSettings() = default;
    // The entry's text; empty when the host did not set it.
    virtual W_LStringW GetSetting(W_SystemSettingRole role) const = 0;

    W_LStringW GetTempPath() const { return GetSetting(W_SystemSettingRole::TempPath); }
    W_LStringW GetMandatorPath() const { return GetSetting(W_SystemSettingRole::MandatorPath); }
    W_LStringW GetMandantDirectory() const { return GetSetting(W_SystemSettingRole::MandantDirectory); }
    W_LStringW GetVersionId() const { return GetSetting(W_SystemSettingRole::VersionId); }
    W_LStringW GetLogBaseFolder() const { return GetSetting(W_SystemSettingRole::LogBaseFolder); }
};

class W_SystemSettings : public ISystemSettings {
  public:
    W_LStringW GetSetting(W_SystemSettingRole role) const override;
    void SetSetting(W_SystemSettingRole role, const W_LStringW& text) { entries_[role] = text; }
    void Clear() { entries_.clear(); }

  private:
    std::map<W_SystemSettingRole, W_LStringW> entries_;
};

// The current user.
class IUser {
  public:
    virtual ~IUser() = default;
    virtual W_ID GetId() const = 0;
    virtual W_LStringW GetShortName() const = 0;
};

class W_User : public IUser {
  public:
    W_ID GetId() const override { return id_; }
    W_LStringW GetShortName() const override { return shortName_; }
    void Set(W_ID id, const W_LStringW& shortName) {
        id_ = id;
        shortName_ = shortName;
    }

  private:
    W_ID id_;
    W_LStringW shortName_;
};

// The product version of the installation.
class W_VersionManager {
  public:
    W_LStringW GetProductVersion() const { return productVersion_; }
    void SetProductVersion(const W_LStringW& text) { productVersion_ = text; }

  private:
    W_LStringW productVersion_;
};

class W_Settings {
  public:
    const ISystemSettings& GetSystemSetting() const { return system_; }
    const IUser& GetUser() const { return user_; }
    const W_VersionManager& GetVersionManager() const { return version_; }

    // The host's side.
    W_SystemSettings& SystemSettings() { return system_; }
    W_User& User() { return user_; }
    W_VersionManager& VersionManager() { return version_; }
    void Reset();

  private:
    W_SystemSettings system_;
    W_User user_;
    W_VersionManager version_;
};

W_Settings& WGetSettings();

// The language settings: the comparator of the current language (ICU collation), or none.
class W_LanguageSettings {
  public:
    W_LanguageSettings();
    ~W_LanguageSettings();
    // The comparator of the configured language; null when no language is configured.
    const IComparator* GetComparator() const { return comparator_.get(); }
    // Configures the language by its tag ("de", "en-GB"); an empty tag switches the comparator off.
    // Answers false when no collation exists for the tag (the comparator is then none).
    bool SetLanguage(const W_LStringW& tag);
    const W_LStringW& GetLanguage() const { return language_; }

  private:
    W_LStringW language_;
    std::unique_ptr<IComparator> comparator_;
};

W_LanguageSettings& WGetLanguageSettings();
