// Shared by the agent tests: sibling modules installed the way the settings reach them, and a readable
// form of error objects.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"
#include "wrl/WError.h"

namespace hxtest {

using Names = std::vector<W_LStringW>;

// Each entry of an error object as "key/parameter", its text, or "nested" for a nested error object.
inline Names Entries(const W_Error& error) {
    Names entries;
    for (const W_ErrorEntry& entry : error.Entries()) {
        if (entry.kind == W_ErrorEntry::Kind::Key || entry.kind == W_ErrorEntry::Kind::DetailKey) {
            entries.push_back(entry.text + "/" + entry.parameter);
        } else if (entry.nested) {
            entries.push_back("nested");
        } else {
            entries.push_back(entry.text);
        }
    }
    return entries;
}

// The entries of the nested error object at `index`, or none.
inline Names NestedEntries(const W_Error& error, int index) {
    if (index < 0 || index >= error.GetCount() || !error.GetEntry(index).nested) return {};
    return Entries(*error.GetEntry(index).nested);
}

// The settings singleton with the dispatcher on the module-server bus, and sibling modules registered as
// providers so that their exceptions reach the caller.
class AgentTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_TRUE(dispatcher.AttachToBus());
    }
    static void Install(FakeModule& module) { ASSERT_TRUE(module.RegisterAsProvider()); }

    FakeDispatcher dispatcher;
};

}  // namespace hxtest
