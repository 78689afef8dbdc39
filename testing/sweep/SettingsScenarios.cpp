// Roads of the settings: set-up and release, the temporary folders, the server start chain and the service
// calls of the settings.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/WHxCommandManager.h"
#include "settings/WPrfiRecords.h"
#include "settings/WSystemServiceCall.h"
#include "settings/WUserServiceCall.h"
#include "settings/tests/CommandResources.h"
#include "testing/sweep/Roads.h"
#include "waf/WSettings.h"
#include "wdi/WBtrieve.h"
#include "wpc/WTaviApplication.h"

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
        // Both files are written after the base set-up, so it is the InitTempPath call in Run that
        // meets them. One lies in "ang", a folder that has to be there afterwards, the other two
        // levels down in a folder that has to go.
        env_.WriteFile(env_.TempDir() / "ang" / "old.err_U", "stale");
        env_.WriteFile(env_.TempDir() / "sub" / "deep" / "old.txt", "stale");
        return true;
    }
    bool Run(std::string& full, W_Error&) override {
        // Emptying that fails does not change the answer but is reported: the host sees a failure.
        if (!Settings().InitTempPath() || env_.Handler().HasErrors()) return false;
        // The listing is already relative to the folder; the error file name is a path of its own
        // and needs the root replaced.
        full = Listing(env_.TempDir()) + Rooted(env_, Utf8(Settings().GetTempERRFileName().GetFileName()));
        return true;
    }
};

// The chain of start requests to the dispatcher, reached through the first provider asked for.
class ServerStartChain : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    // Does not call the base Prepare on purpose: that would already prefetch the server, and the
    // start requests are what Run is here to exercise. The base data fake is only attached to the
    // bus, not registered as a provider as in ProviderForwarders.
    bool Prepare(W_Error& error) override {
        return W_V6Settings::InitInstance(error) && dispatcher_.AttachToBus() && basedata_.AttachToBus();
    }
    bool Run(std::string& full, W_Error& error) override {
        // The prefetch comes first, as in the base set-up of the other roads; asking for the
        // provider then brings the remaining requests into the dispatcher's log.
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
    // All four answers are laid out for every derived road, although each asks for only one of
    // them. A new question to this module needs its answer added here under the service name.
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !stdvw_.AttachToBus()) return false;
        stdvw_.Answer("$create_user_string").AddItem(new W_ExchangeValue("user_string", X_String("U-1")));
        stdvw_.Answer("$create_version_string")
            .AddItem(new W_ExchangeValue("version_string", X_String("6.1")));
        // The rights answer is nested: the sequence "access_rights" holds one class named after
        // the right, and that class carries module_access with "access_full". AddItem hands back
        // the added item, which is how the inner levels are reached.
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
        // The text is filled in even when ok is false, so the calls made are on record for a
        // failed question too. The question must have been asked before this point, or the log
        // lacks it.
        full = value + "\n" + CallLog(stdvw_);
        return ok;
    }
    FakeModule stdvw_{"taviacs32"};
};

// An empty string counts as failure; the answer laid out in Prepare is "U-1".
class UserString : public StdVwRoad {
  public:
    using StdVwRoad::StdVwRoad;
    bool Run(std::string& full, W_Error&) override {
        const W_LStringW value = Settings().Get6erBenutzerberechtigung();
        return Answered(full, !value.IsEmpty(), Utf8(value));
    }
};

// Works like UserString, with "6.1" as the prepared answer and emptiness again as the sign of
// failure.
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
        // The question is asked while the arguments are evaluated, before Answered reads the log,
        // so the call is in it. "granted" is a fixed text that also appears when the right is
        // refused; only the return value tells the two apart.
        return Answered(full, Settings().SupportsMengenListenDruck(), "granted");
    }
};

// A switch the module did not answer stays unknown without a report and is asked again: the whole result is
// the switch as the next question finds it.
class BaseDataSwitch : public StdVwRoad {
  public:
    using StdVwRoad::StdVwRoad;
    bool Run(std::string& full, W_Error&) override {
        // The first answer is dropped on purpose: if that question failed, the next one has to ask
        // again.
        Settings().SupportsVorgabezeitenHolzAlu();
        const int value = Settings().SupportsVorgabezeitenHolzAlu();
        // Only the argument of the last call is shown. A full call log would also show a repeated
        // question, and the result would then differ between a run that failed once and one that
        // did not.
        full = std::to_string(value) + "\n" + Xml(stdvw_.LastCall()->argument.get());
        // -1 stands for unknown. A switch that is off still counts as answered.
        return value != -1;
    }
};

// A call that passes the host's class to its module and hands the answer back.
class HostClassCall : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        // The two fakes are made reachable in different ways, one registered as a provider and the
        // other attached to the bus. Both are set up for both derived roads, so either log can be
        // read whichever call is made.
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
    // The reference binds to the temporary returned by the service call, which lives until the
    // whole return expression is done. The call is therefore finished before the logs are read
    // here.
    bool Answered(std::string& full, const std::unique_ptr<W_ExchangeItemClass>& answer) {
        if (answer == nullptr) return false;
        // Both logs are written, so a request that reached the other module would show. The host's
        // class is printed last, after the call, so a change made to it would show as well.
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
        // This call gets a container info object, while UserAdministrationCall passes null
        // instead.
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
    // Pairs a forwarder with the name of the module whose provider it has to return.
    struct Row {
        Forwarder forwarder;
        const char* module;
    };
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        for (const Row& row : Rows()) {
            // Pushed in row order, so modules_[i] belongs to Rows()[i]; Run relies on that.
            // Holding the fakes by pointer keeps each at one address while the vector grows, which
            // matters because they are registered and later compared by address.
            modules_.push_back(std::make_unique<FakeModule>(row.module));
            if (!modules_.back()->RegisterAsProvider()) return false;
        }
        // The chain with the 2D servers runs here, unfailed.
        return Settings().Get2DHXSrvForeignServiceProvider(error, nullptr, false) != nullptr;
    }
    bool Run(std::string& full, W_Error& error) override {
        for (size_t i = 0; i < Rows().size(); ++i) {
            // Compares identity, not just presence: a null provider or that of another module
            // fails the road. The inner parentheses are required because a call binds tighter than
            // the member pointer operator.
            if ((Settings().*Rows()[i].forwarder)(error, nullptr, false) != &modules_[i]->Provider())
                return false;
            full += std::string(Rows()[i].module) + "\n";
        }
        full += Rooted(env_, CallLog(dispatcher_));
        return true;
    }

  private:
    static const std::vector<Row>& Rows() {
        // Built once on first use and shared by Prepare and Run, so both see the same order. A
        // further forwarder needs only a row here; its fake and its check follow from the loops.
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

// The six command managers, each created on first request with its table, and their commands in the
// exchange form the hosts read.
class CommandManagers : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    using Getter = W_HxCommandManager* (W_V6Settings::*)();
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !stdvw_.AttachToBus()) return false;
        auto* rights = stdvw_.Answer("$get_technical_user_rights")
                           .AddItem(std::make_unique<W_ExchangeItemSequence>("access_rights"));
        rights->AddItem(std::make_unique<W_ExchangeItemClass>("tec_mengenlisten_drucken"))
            ->AddItem(new W_ExchangeValue("module_access", X_String("access_full")));
        return true;
    }
    bool Run(std::string& full, W_Error&) override {
        for (Getter getter :
             {&W_V6Settings::GetHxTVCommandManager, &W_V6Settings::GetHxPtabCommandManager,
              &W_V6Settings::GetHxWexlaHXCommandManager, &W_V6Settings::GetHxBaVwCommandManager,
              &W_V6Settings::GetHxVgVwCommandManager, &W_V6Settings::GetHxArtVwCommandManager}) {
            const W_HxCommandManager* manager = (Settings().*getter)();
            W_ExchangeItemSequence commands(u"cmddescriptionlist");
            if (!manager->ToExchangeItem(&commands)) return false;
            full += Utf8(manager->ClassName()) + "\n" + Xml(&commands) + "\n";
            for (int id : {20700, 20720, 20733, 20740, 20745, 20750, 20761})
                full += Utf8(manager->GetAdditionalInfo(id)) + "|";
        }
        full += "\n" + CallLog(stdvw_);
        return true;
    }

  private:
    ScopedCommandResources resources_;
    FakeModule stdvw_{"taviacs32"};
};

// The price-finding tables of a material: their names from the application's database, each table's
// display text from its keyed record file in the STD folder.
class PriceFindingTables : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        const std::filesystem::path std = env_.MandantDir() / "STD";
        std::filesystem::create_directories(std);
        const W_FileName database(Environment::Text(env_.Root() / "app.db"));
        {
            std::unique_ptr<W_SQLDatabase> db = W_SQLDatabase::Open(database, true, error);
            if (db == nullptr) return false;
            for (const char* table : {"BTR_HANDH002.DAT_U", "BTR_HANDH001.DAT_U", "BTR_HANDA001.DAT_U",
                                      "BTR_HANDK001.DAT_U", "BTR_HANDR001.DAT_U"})
                if (!db->Execute(W_LStringW("CREATE TABLE \"") + table + "\"(x)", error)) return false;
        }
        WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::Database, database.GetFileName());
        return Table(std, u"H001", W_PrfiRecord::kSize, 50, W_PrfiRecord::kFormel, u"Holz 1", error) &&
               Table(std, u"H002", W_PrfiRecord::kSize, 50, W_PrfiRecord::kFormel, u"Holz 2", error) &&
               Table(std, u"A001", W_PrfiRecord::kSize, 50, W_PrfiRecord::kFormel, u"Alu 1", error) &&
               Table(std, u"R001", W_RolladenSystemGrundpreisRecord::kSize, 30,
                     W_RolladenSystemGrundpreisRecord::kFormel, u"Rollladen 1", error);
    }
    bool Run(std::string& full, W_Error&) override {
        for (const auto& [material, entryType] :
             {std::pair<const char16_t*, const char16_t*>{u" holzalu", u""},
              {u"*", u"hxentrytyp_rolladen"}}) {
            W_LStringW m(material);
            W_String_Array files, texts;
            if (!Settings().GetPreisfindungsDateien(m, entryType, files, texts)) return false;
            if (files.size() != texts.size()) return false;
            full += Utf8(m) + ":";
            for (size_t i = 0; i < files.size(); ++i) {
                full += " " + Utf8(files[i]);
                explained_ += " " + Utf8(texts[i]);
            }
            full += "\n";
        }
        W_LStringW key(u"A001");
        W_LStringW text;
        if (!Settings().GetPreisfindungsVwText(key, text)) return false;
        full += Utf8(key) + "=" + Utf8(text);
        return true;
    }
    // The display texts of the listed tables: a table that cannot be read keeps its place with none.
    std::string ExplainedByAReport() override { return explained_; }

  private:
    std::string explained_;
    // A table whose record under its own key carries `text` in the given field.
    static bool Table(const std::filesystem::path& std, const char16_t* key, uint32_t size, int keyWidth,
                      const W_PrfiField& field, const char16_t* text, W_Error& error) {
        W_BtrieveFileWriter writer(size, {{0, static_cast<uint16_t>(2 * keyWidth)}});
        std::vector<uint8_t> record(size, 0);
        W_LStringW padded(key);
        while (padded.GetLength() < keyWidth)
            padded += u' ';
        WPrfiSetFieldText(record, W_PrfiField{0, static_cast<size_t>(keyWidth)}, padded);
        WPrfiSetFieldText(record, field, W_LStringW(text));
        return writer.AddRecord(record, error) &&
               writer.Write(W_FileName(Environment::Text(std) + u"/HAND" + key + u".dat_u"), error);
    }
};

// The lists of what the module supports: materials, add-ons and technical articles.
class SupportedLists : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Run(std::string& full, W_Error&) override {
        W_String_Array materials{u"stale"}, addOns{u"given"}, articles{u"stale"};
        if (!Settings().GetSupportedMatarten(materials) || !Settings().GetSupportedAnbauArten(addOns) ||
            !Settings().GetSupportedTecartikel(articles))
            return false;
        for (const W_String_Array* list : {&materials, &addOns, &articles}) {
            for (const W_LStringW& entry : *list)
                full += Utf8(entry) + ";";
            full += "\n";
        }
        return true;
    }
};

// A keyed record file written over an older one and read back by each of its two keys.
class KeyedRecordFile : public Road {
  public:
    explicit KeyedRecordFile(Environment& env) : env_(env) {}
    bool Prepare(W_Error& error) override {
        W_BtrieveFileWriter older(8, {{0, 4}});
        return older.AddRecord(Record("OLD_", "1234"), error) && older.Write(File(), error);
    }
    bool Run(std::string& full, W_Error& error) override {
        W_BtrieveFileWriter writer(8, {{0, 4}, {4, 4}});
        for (const char* record : {"K001aaaa", "K002bbbb", "K001cccc"})
            if (!writer.AddRecord(Record(std::string(record, 4), record + 4), error)) return false;
        if (!writer.Write(File(), error)) return false;
        W_BtrieveSimpleFile file(true, true);
        if (file.Open(File(), 0, error) != W_BTR_OK) return false;
        full = std::to_string(file.GetRecordCount()) + " records\n";
        for (const auto& [key, text] : {std::pair<int, const char*>{0, "K001"}, {1, "bbbb"}, {0, "K009"}}) {
            W_BtrieveIndex index(key, 4);
            std::copy(text, text + 4, index.GetKeyBuffer());
            std::vector<uint8_t> record(8, 0);
            uint32_t length = 8;
            const W_BtrieveStatus status = file.GetEqual(index, record.data(), length, error);
            if (status != W_BTR_OK && status != W_BTR_KEY_NOT_FOUND) return false;
            full += std::to_string(status) + " " + std::string(record.begin(), record.end()) + "\n";
        }
        return file.Close(error) == W_BTR_OK;
    }

  private:
    W_FileName File() const { return W_FileName(Environment::Text(env_.Root() / "table.dat_u")); }
    static std::vector<uint8_t> Record(const std::string& key, const std::string& rest) {
        const std::string bytes = key + rest;
        return {bytes.begin(), bytes.end()};
    }
    Environment& env_;
};

// The application's database: a table made and filled, then read by a query of the system's form.
class ApplicationDatabase : public Road {
  public:
    explicit ApplicationDatabase(Environment& env) : env_(env) {}
    bool Run(std::string& full, W_Error& error) override {
        std::unique_ptr<W_SQLDatabase> db =
            W_SQLDatabase::Open(W_FileName(Environment::Text(env_.Root() / "app.db")), true, error);
        if (db == nullptr ||
            !db->Execute(u"CREATE TABLE \"BTR_HANDH001.DAT_U\"(NAME TEXT, N INTEGER)", error) ||
            !db->Execute(u"INSERT INTO \"BTR_HANDH001.DAT_U\" VALUES('eins', 1), ('zwei', NULL)", error))
            return false;
        for (const char16_t* sql : {u"SELECT NAME FROM SYSOBJECTS WHERE TYPE='U' AND NAME  "
                                    u"LIKE('%BTR_HANDH%.DAT_U%') ORDER BY NAME ASC",
                                    u"SELECT NAME, N FROM \"BTR_HANDH001.DAT_U\" ORDER BY NAME"}) {
            std::unique_ptr<W_DynamicDataObjectSequence> rows = db->Query(sql, 0, error);
            if (rows == nullptr) return false;
            for (int i = 0; i < rows->GetAnzahl(); ++i) {
                const W_DataValueList& values = rows->GetElement(i)->GetValueList();
                for (int c = 0; c < values.GetCount(); ++c) {
                    const W_DataValue* value = values.GetAt(values.GetName(c));
                    full +=
                        Utf8(values.GetName(c)) + "=" + (value->IsNull() ? "<null>" : Utf8(value->GetText()));
                    full += c + 1 < values.GetCount() ? " " : "\n";
                }
            }
        }
        return true;
    }

  private:
    Environment& env_;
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
        Scenario("SettingsCommandManagers", MakeRoad<CommandManagers>())
            .NothingToKeep("the managers are the settings' own and take nothing from the caller"),
        Scenario("SettingsPriceFindingTables", MakeRoad<PriceFindingTables>(), true)
            .NothingToKeep("the caller's material is only trimmed, and the lists are filled anew")
            .GoesOnWithAReport("a table whose file cannot be read stays in the list with an empty text; the "
                               "failure is reported")
            .GoesOnWithAReportUnderHeapFaults("a table whose file cannot be had in memory is one that cannot "
                                              "be read: it stays in the list with an empty text, reported"),
        Scenario("SettingsSupportedLists", MakeRoad<SupportedLists>())
            .NothingToKeep("the lists are filled anew")
            .NoFailurePoint("heap",
                            "the lists are plain texts filled from constants: nothing on the road "
                            "takes the platform heap"),
        Scenario("KeyedRecordFile", MakeRoad<KeyedRecordFile>(), true)
            .NothingToKeep("the road writes and reads a file of its own, which the file sweep checks"),
        Scenario("ApplicationDatabase", MakeRoad<ApplicationDatabase>(), true)
            .NothingToKeep("the road makes its own database")
            .NoFailurePoint("file",
                            "the database engine reads and writes its file past the platform's file "
                            "layer")
            .NoFailurePoint("heap",
                            "the engine and the rows take ordinary memory: nothing on the road takes "
                            "the platform heap"),
        Scenario("SettingsProviderForwarders", MakeRoad<ProviderForwarders>())
            .NothingToKeep("the forwarders take nothing from the caller but the error object")
            .NoFailurePoint("heap",
                            "every module is a registered provider and started before the road: the "
                            "forwarders only look them up"),
    };
}

}  // namespace hxtest
