// Roads of the settings: set-up and release, the temporary folders, the server start chain and the service
// calls of the settings.
#include <memory>
#include <optional>
#include <string>

#include "settings/WSystemServiceCall.h"
#include "settings/WUserServiceCall.h"
#include "testing/sweep/Roads.h"
#include "waf/WSettings.h"

namespace hxtest {

namespace {

// The folders the set-up made, then the release.
class SetUpAndRelease : public Road {
  public:
    explicit SetUpAndRelease(Environment& env) : env_(env) {}
    ~SetUpAndRelease() override { W_V6Settings::ReleaseInstance(); }
    bool Run(std::string& full, W_Error& error) override {
        if (!W_V6Settings::InitInstance(error)) return false;
        W_V6Settings& s = W_V6Settings::Instance();
        full = Rooted(env_,
                      Utf8(s.GetHxCtrlTempPath().GetFileName() + "|" + s.GetStdPath().GetFileName() + "|" +
                           s.GetMandatenPath().GetFileName() + "|" + s.GetBelegNameFileName().GetFileName()));
        full += "\n" + Listing(env_.Root());
        W_V6Settings::ReleaseInstance();
        return !W_V6Settings::HasInstance();
    }
    // A failed set-up destroys the instance it began.
    std::optional<std::string> CallerView() override {
        return W_V6Settings::HasInstance() ? "an instance" : "no instance";
    }

  private:
    Environment& env_;
};

// Emptying the temporary folder: what it held is gone, the folder and "ang" are there.
class TemporaryFolders : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        env_.WriteFile(env_.TempDir() / "ang" / "old.err_U", "stale");
        env_.WriteFile(env_.TempDir() / "sub" / "deep" / "old.txt", "stale");
        return true;
    }
    bool Run(std::string& full, W_Error&) override {
        // Emptying that fails does not change the answer but is reported: the host sees a failure.
        if (!Settings().InitTempPath() || env_.Handler().HasErrors()) return false;
        full = Listing(env_.TempDir()) + Rooted(env_, Utf8(Settings().GetTempERRFileName().GetFileName()));
        return true;
    }
};

// The chain of start requests to the dispatcher, reached through the first provider asked for.
class ServerStartChain : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        return W_V6Settings::InitInstance(error) && dispatcher_.AttachToBus() && basedata_.AttachToBus();
    }
    bool Run(std::string& full, W_Error& error) override {
        if (!Settings().PrefetchServer(error)) return false;
        IForeignServiceProvider* provider =
            Settings().Get2DHXSrvForeignServiceProvider(error, nullptr, false);
        if (provider == nullptr) return false;
        full = Rooted(env_, CallLog(dispatcher_));
        return true;
    }

  private:
    FakeModule basedata_{"W2DHxSrv32"};
};

// The settings' own questions to the standard-administration module, each with a value in its answer.
class StdVwRoad : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !stdvw_.AttachToBus()) return false;
        stdvw_.Answer("$create_user_string").AddItem(new W_ExchangeValue("user_string", X_String("U-1")));
        stdvw_.Answer("$create_version_string")
            .AddItem(new W_ExchangeValue("version_string", X_String("6.1")));
        auto* rights = stdvw_.Answer("$get_technical_user_rights")
                           .AddItem(std::make_unique<W_ExchangeItemSequence>("access_rights"));
        rights->AddItem(std::make_unique<W_ExchangeItemClass>("tec_mengenlisten_drucken"))
            ->AddItem(new W_ExchangeValue("module_access", X_String("access_full")));
        auto* system = stdvw_.Answer("$get_grunddaten_system")
                           .AddItem(std::make_unique<W_ExchangeItemClass>("cla_grunddaten_system"));
        system->AddItem(new W_ExchangeValue("bov_vorgabezeiten_holzalu", X_Bool(true)));
        return true;
    }

  protected:
    // The result: what the module was asked, and the answer the settings made of it.
    bool Answered(std::string& full, bool ok, const std::string& value) {
        full = value + "\n" + CallLog(stdvw_);
        return ok;
    }
    FakeModule stdvw_{"taviacs32"};
};

class UserString : public StdVwRoad {
  public:
    using StdVwRoad::StdVwRoad;
    bool Run(std::string& full, W_Error&) override {
        const W_LStringW value = Settings().Get6erBenutzerberechtigung();
        return Answered(full, !value.IsEmpty(), Utf8(value));
    }
};

class VersionString : public StdVwRoad {
  public:
    using StdVwRoad::StdVwRoad;
    bool Run(std::string& full, W_Error&) override {
        const W_LStringW value = Settings().Get6erVersionString();
        return Answered(full, !value.IsEmpty(), Utf8(value));
    }
};

class UserRights : public StdVwRoad {
  public:
    using StdVwRoad::StdVwRoad;
    bool Run(std::string& full, W_Error&) override {
        return Answered(full, Settings().SupportsMengenListenDruck(), "granted");
    }
};

// A switch the module did not answer stays unknown without a report and is asked again: the whole result is
// the switch as the next question finds it.
class BaseDataSwitch : public StdVwRoad {
  public:
    using StdVwRoad::StdVwRoad;
    bool Run(std::string& full, W_Error&) override {
        Settings().SupportsVorgabezeitenHolzAlu();
        const int value = Settings().SupportsVorgabezeitenHolzAlu();
        full = std::to_string(value) + "\n" + Xml(stdvw_.LastCall()->argument.get());
        return value != -1;
    }
};

// A call that passes the host's class to its module and hands the answer back.
class HostClassCall : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !guard_.RegisterAsProvider() || !stdvw_.AttachToBus())
            return false;
        arguments_.AddItem(new W_ExchangeValue("backupset", X_String("nightly")));
        arguments_.AddItem(new W_ExchangeValue("user_id", X_Id(W_ID(42))));
        guard_.Answer("execute_backup").AddItem(new W_ExchangeValue("result", X_String("done")));
        stdvw_.Answer("$updateuser").AddItem(new W_ExchangeValue("result", X_String("done")));
        return true;
    }

    // The host's class goes to the module as it is and stays the host's.
    std::optional<std::string> CallerView() override { return Xml(&arguments_); }

  protected:
    bool Answered(std::string& full, const std::unique_ptr<W_ExchangeItemClass>& answer) {
        if (answer == nullptr) return false;
        full = Xml(answer.get()) + "\n" + CallLog(guard_) + CallLog(stdvw_) + Xml(&arguments_);
        return true;
    }
    FakeModule guard_{"guardsvc32"};
    FakeModule stdvw_{"taviacs32"};
    W_ExchangeItemClass arguments_{"host_arguments"};
};

class BackupCall : public HostClassCall {
  public:
    using HostClassCall::HostClassCall;
    bool Run(std::string& full, W_Error& error) override {
        W_ExchangeContainerInfo info;
        return Answered(full, W_SystemServiceCall().ExecuteBackup(arguments_, &info, error));
    }
};

class UserAdministrationCall : public HostClassCall {
  public:
    using HostClassCall::HostClassCall;
    bool Run(std::string& full, W_Error& error) override {
        return Answered(full, W_UserServiceCall().GetUpdateUser(arguments_, nullptr, error));
    }
};

// Every provider forwarder of the settings, each to a module registered as a provider.
class ProviderForwarders : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    using Forwarder = IForeignServiceProvider* (W_V6Settings::*)(W_Error&, IWorkSpace*, bool);
    struct Row {
        Forwarder forwarder;
        const char* module;
    };
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        for (const Row& row : Rows()) {
            modules_.push_back(std::make_unique<FakeModule>(row.module));
            if (!modules_.back()->RegisterAsProvider()) return false;
        }
        // The chain with the 2D servers runs here, unfailed.
        return Settings().Get2DHXSrvForeignServiceProvider(error, nullptr, false) != nullptr;
    }
    bool Run(std::string& full, W_Error& error) override {
        for (size_t i = 0; i < Rows().size(); ++i) {
            if ((Settings().*Rows()[i].forwarder)(error, nullptr, false) != &modules_[i]->Provider())
                return false;
            full += std::string(Rows()[i].module) + "\n";
        }
        full += Rooted(env_, CallLog(dispatcher_));
        return true;
    }

  private:
    static const std::vector<Row>& Rows() {
        static const std::vector<Row> rows = {
            {&W_V6Settings::Get2DHXSrvForeignServiceProvider, "W2DHxSrv32"},
            {&W_V6Settings::GetArtikelPaketForeignServiceProvider, "itembundle32"},
            {&W_V6Settings::GetBaVwServiceProvider, "CmpAdm"},
            {&W_V6Settings::GetGrunddatenForeignServiceProvider, "basedata32"},
            {&W_V6Settings::GetJalousieFliegengitterForeignServiceProvider, "blindscreen32"},
            {&W_V6Settings::GetKonstruktionsBezugForeignServiceProvider, "constructref32"},
            {&W_V6Settings::GetGuardsvcForeignServiceProvider, "guardsvc32"},
            {&W_V6Settings::GetStdGlasForeignServiceProvider, "panesrv32"},
            {&W_V6Settings::GetVorgabezeitenForeignServiceProvider, "stdtimes32"},
        };
        return rows;
    }
    std::vector<std::unique_ptr<FakeModule>> modules_;
};

}  // namespace

std::vector<Scenario> SettingsScenarios() {
    const std::string questions = "the settings' own questions take nothing from the caller";
    return {
        {"SettingsSetUpAndRelease", MakeRoad<SetUpAndRelease>(), true},
        Scenario("TemporaryFolders", MakeRoad<TemporaryFolders>(), true)
            .NothingToKeep("the emptying changes only the temporary folder, which the file sweep checks")
            .NoFailurePoint("heap", "the emptying allocates nothing from the platform heap"),
        Scenario("ServerStartChain", MakeRoad<ServerStartChain>())
            .NothingToKeep("the start requests take nothing from the caller"),
        Scenario("SettingsUserString", MakeRoad<UserString>()).NothingToKeep(questions),
        Scenario("SettingsVersionString", MakeRoad<VersionString>()).NothingToKeep(questions),
        Scenario("SettingsUserRights", MakeRoad<UserRights>()).NothingToKeep(questions),
        Scenario("SettingsBaseDataSwitch", MakeRoad<BaseDataSwitch>()).NothingToKeep(questions),
        Scenario("SettingsBackupCall", MakeRoad<BackupCall>())
            .NoFailurePoint("heap",
                            "the host's class is handed on as it is and the answer comes from a registered "
                            "provider: nothing on the road takes the platform heap"),
        {"SettingsUserAdministrationCall", MakeRoad<UserAdministrationCall>()},
        Scenario("SettingsProviderForwarders", MakeRoad<ProviderForwarders>())
            .NothingToKeep("the forwarders take nothing from the caller but the error object")
            .NoFailurePoint("heap",
                            "every module is a registered provider and started before the road: the "
                            "forwarders only look them up"),
    };
}

}  // namespace hxtest
