// Shared by the agent tests: sibling modules installed the way the settings reach them, and a readable
// form of error objects.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "testing/ErrorEntries.h"
#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"
#include "wrl/WError.h"

namespace hxtest {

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
