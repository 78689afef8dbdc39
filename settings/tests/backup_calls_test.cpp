// The backup, restore and user-administration calls: each passes the host's class to one service of its
// module and hands the answer back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/W6erSettings.h"
#include "settings/WSystemServiceCall.h"
#include "settings/WUserServiceCall.h"
#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"

namespace {

using hxtest::FakeDispatcher;
using hxtest::FakeFailure;
using hxtest::FakeModule;
using Answer = std::unique_ptr<W_ExchangeItemClass>;
using Call = std::function<Answer(const W_ExchangeItemClass&, W_ExchangeContainerInfo*, W_Error&)>;

// One operation, the service it must call and the module that serves it.
struct Operation {
    const char* name;
    // Used twice: to set up the fake module's answer or failure, and to compare with the service
    // name that the module recorded.
    const char* service;
    bool system;  // backup module, else standard administration
    // The member function already bound to its object, so that the tests can run both classes
    // through one signature.
    Call call;
};

// Builds the table that the tests loop over. A new operation of either class is covered by the
// success and failure tests as soon as it has a row here.
std::vector<Operation> Operations() {
    // Static because the returned calls outlive this function: the lambdas hold just the member
    // pointer and reach these two objects by reference to their static storage.
    static const W_SystemServiceCall sys;
    static const W_UserServiceCall user;
    auto s = [](auto op) { return [op](auto& a, auto* i, auto& e) { return (sys.*op)(a, i, e); }; };
    auto u = [](auto op) { return [op](auto& a, auto* i, auto& e) { return (user.*op)(a, i, e); }; };
    return {
        {"GetBackupItems", "$get_backup_items", true, s(&W_SystemServiceCall::GetBackupItems)},
        {"ExecuteBackup", "execute_backup", true, s(&W_SystemServiceCall::ExecuteBackup)},
        {"IsValidBackupSet", "$is_valid_backupset", true, s(&W_SystemServiceCall::IsValidBackupSet)},
        {"ValidateBackupSet", "$validate_backupset", true, s(&W_SystemServiceCall::ValidateBackupSet)},
        {"ExecuteRestore", "execute_restore", true, s(&W_SystemServiceCall::ExecuteRestore)},
        {"GetUpdateUser", "$updateuser", false, u(&W_UserServiceCall::GetUpdateUser)},
        {"GetInsertUser", "$insertuser", false, u(&W_UserServiceCall::GetInsertUser)},
        {"GetDeleteUser", "$deleteuser", false, u(&W_UserServiceCall::GetDeleteUser)},
        {"GetDuplicateUser", "$duplicateuser", false, u(&W_UserServiceCall::GetDuplicateUser)},
        {"GetCopyUserRights", "$copyuserrights", false, u(&W_UserServiceCall::GetCopyUserRights)},
        {"GetEditUserSettings", "editusersettings", false, u(&W_UserServiceCall::GetEditUserSettings)},
        {"GetSupportsUserSettings", "$supportsusersettings", false,
         u(&W_UserServiceCall::GetSupportsUserSettings)},
        {"GetExportUserRights", "$exportuserrights", false, u(&W_UserServiceCall::GetExportUserRights)},
        {"GetImportUserRights", "$importuserrights", false, u(&W_UserServiceCall::GetImportUserRights)},
    };
}

// Each entry of an error object as "key/parameter"; other entries as "text".
std::vector<std::string> Keys(const W_Error& error) {
    // Flattens the entries in their order, so that a test can compare the whole list, count one
    // key or look at the last entry.
    std::vector<std::string> keys;
    for (const W_ErrorEntry& entry : error.Entries()) {
        if (entry.kind == W_ErrorEntry::Kind::Key)
            keys.push_back((entry.text + "/" + entry.parameter).ToUtf8());
        else
            keys.push_back("text");
    }
    return keys;
}

// The settings with the backup module registered and the standard-administration module on the bus, as a
// host finds them.
class BackupCallsTest : public hxtest::SettingsTest {
  protected:
    // The base fixture comes first, then the dispatcher, then the modules. The backup module is
    // registered as a provider while the other one is merely attached to the bus, so both ways of
    // finding a provider are exercised.
    void SetUp() override {
        hxtest::SettingsTest::SetUp();
        ASSERT_TRUE(dispatcher.AttachToBus());
        ASSERT_TRUE(guard.RegisterAsProvider());
        ASSERT_TRUE(stdvw.AttachToBus());
        // Two items of different type, a string and an id, let the comparison in the tests notice
        // a lost or altered item. The count of 2 is checked again after the calls.
        arguments.AddItem(new W_ExchangeValue("backupset", X_String("nightly")));
        arguments.AddItem(new W_ExchangeValue("user_id", X_Id(W_ID(42))));
    }
    FakeModule& ModuleOf(const Operation& op) { return op.system ? guard : stdvw; }
    // The error parameter is the section, which differs from the name of the fake module:
    // "guardsvc" against "guardsvc32", "tavistdvw" against "taviacs32".
    static std::string Section(const Operation& op) { return op.system ? "guardsvc" : "tavistdvw"; }

    FakeDispatcher dispatcher;
    FakeModule guard{"guardsvc32"};
    FakeModule stdvw{"taviacs32"};
    W_ExchangeItemClass arguments{"host_arguments"};
};

TEST_F(BackupCallsTest, EachOperationPassesTheHostsClassToItsServiceAndHandsTheAnswerBack) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        FakeModule& module = ModuleOf(op);
        // The operation's own name is the result, so an answer that came from another operation's
        // service would be noticed. It is set once and has to serve both passes of the inner loop.
        module.Answer(op.service).AddItem(new W_ExchangeValue("result", X_String(op.name)));
        W_ExchangeContainerInfo info;
        // Runs each operation without and with a container info; the outcome must be the same,
        // because the info plays no part in the call.
        for (W_ExchangeContainerInfo* passed : {static_cast<W_ExchangeContainerInfo*>(nullptr), &info}) {
            // Forgets the calls of the previous pass; otherwise the comparison with a list of
            // exactly one service would fail in the second pass.
            module.ClearCalls();
            W_Error error;
            Answer answer = op.call(arguments, passed, error);
            ASSERT_NE(answer, nullptr) << error.ToText().ToUtf8();
            EXPECT_TRUE(error.IsEmpty());
            ASSERT_NE(answer->GetItemValue("result"), nullptr);
            EXPECT_EQ(answer->GetItemValue("result")->GetStringValue(), W_LStringW(op.name));
            // Comparing the whole list proves that the operation made a single call, with neither
            // a repetition nor a second service.
            ASSERT_EQ(module.CalledServices(), std::vector<W_LStringW>{W_LStringW(op.service)});
            EXPECT_TRUE(module.LastCall()->argument->Equals(arguments));  // unchanged, whole
        }
        EXPECT_EQ(arguments.GetCount(), 2);  // the argument stays the caller's
    }
}

TEST_F(BackupCallsTest, AnAnswerWithoutReturnIsHandedBackUnchanged) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        FakeModule& module = ModuleOf(op);
        module.Answer(op.service).AddItem(new W_ExchangeValue("items", X_Int32(3)));
        // Makes the fake leave out "return" while the "items" value set above is still delivered.
        // The answer must arrive with that value, without an added "return" and without an error
        // entry.
        module.SetFailure(op.service, FakeFailure::NoReturn);
        W_Error error;
        Answer answer = op.call(arguments, nullptr, error);
        ASSERT_NE(answer, nullptr);
        EXPECT_TRUE(error.IsEmpty());
        EXPECT_EQ(answer->GetItemValue("return"), nullptr);
        ASSERT_NE(answer->GetItemValue("items"), nullptr);
        EXPECT_EQ(answer->GetItemValue("items")->GetInt32Value(), 3);
    }
}

TEST_F(BackupCallsTest, FailuresGiveNullAndOneServiceAccessEntryWithTheSection) {
    // Covers a refusal by the service, a missing answer and two kinds of exception. All four must
    // look alike to the host: null and one access entry.
    for (FakeFailure failure : {FakeFailure::ReturnFalse, FakeFailure::NoAnswer,
                                FakeFailure::ThrowInfoException, FakeFailure::ThrowOther}) {
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(std::string(op.name) + " failure " + std::to_string(static_cast<int>(failure)));
            ModuleOf(op).SetFailure(op.service, failure);
            W_Error error;
            Answer answer;
            // The exceptions thrown by the fake must be caught inside the call and turned into
            // error entries; none may reach the host.
            ASSERT_NO_THROW(answer = op.call(arguments, nullptr, error));
            EXPECT_EQ(answer, nullptr);
            std::vector<std::string> keys = Keys(error);
            const std::string expected = "HXCTRL_ERR_SERVICE_ACCESS/" + Section(op);
            // Counted rather than compared, since the other failures may put further entries next
            // to the access entry. A plain false from the service must give that entry alone, as
            // the check below demands.
            EXPECT_EQ(std::count(keys.begin(), keys.end(), expected), 1) << error.ToText().ToUtf8();
            if (failure == FakeFailure::ReturnFalse) {
                EXPECT_EQ(keys, std::vector<std::string>{expected});
            }
            ModuleOf(op).SetFailure(op.service, FakeFailure::None);
        }
    }
}

TEST_F(BackupCallsTest, WithoutTheModuleTheCallFailsWithTheSection) {
    // Removes both modules after SetUp installed them, so the provider lookup itself has to fail,
    // before a service can be called.
    guard.Uninstall();
    stdvw.Uninstall();
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        W_Error error;
        EXPECT_EQ(op.call(arguments, nullptr, error), nullptr);
        // Looks at the last entry: whatever the lookup reported comes before the access entry that
        // closes the failed call.
        EXPECT_EQ(Keys(error).back(), "HXCTRL_ERR_SERVICE_ACCESS/" + Section(op));
    }
}

TEST_F(BackupCallsTest, WithoutTheSettingsTheCallFailsAndThrowsNothing) {
    // The provider getter belongs to the settings singleton. With the instance released the call
    // has no provider source and must report this like a missing module, neither crashing nor
    // throwing.
    W_V6Settings::ReleaseInstance();
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        W_Error error;
        Answer answer;
        ASSERT_NO_THROW(answer = op.call(arguments, nullptr, error));
        EXPECT_EQ(answer, nullptr);
        EXPECT_EQ(Keys(error).back(), "HXCTRL_ERR_SERVICE_ACCESS/" + Section(op));
    }
}

TEST(ServiceCallClassesTest, NamesAndHeap) {
    std::unique_ptr<W_SystemServiceCall> sys(new W_SystemServiceCall());
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->ClassName(), W_LStringW("W_SystemServiceCall"));
    EXPECT_EQ(sys->LowerClassName(), W_LStringW("w_systemservicecall"));
    EXPECT_EQ(W_SystemServiceCall::StaticClassString(), W_LStringW("W_SystemServiceCall"));
    W_UserServiceCall user;
    W_UserServiceCall copy(user);
    EXPECT_EQ(copy.ClassName(), W_LStringW("W_UserServiceCall"));
    EXPECT_EQ(W_UserServiceCall::StaticClassName(), W_LStringW("W_UserServiceCall"));

    // The classes use their own heap, where a failed allocation makes the new expression yield
    // null instead of throwing; no constructor runs then. The failure count goes back to 0 before
    // the check, so that later allocations are not hit.
    W_Heap::FailNextAllocations(1);
    W_UserServiceCall* failed = new W_UserServiceCall();
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(failed, nullptr);
}

}  // namespace
