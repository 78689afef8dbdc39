/*
 * Checks the process-wide service registry through a provider stub: lookup by module name, refusal
 * and replacement of a second provider, and clean-up when a provider is destroyed. Each test
 * registers plain pointers and keeps the providers itself. As the registry outlives a test, the
 * fixture empties it afterwards, so each test starts without leftovers of the one before.
 */
#include <gtest/gtest.h>

#include <memory>

#include "waf/WForeignService.h"

namespace {

class NullProvider : public IForeignServiceProvider {
  public:
    W_DECLARE_CLASSNAME(NullProvider)
    std::unique_ptr<W_ExchangeItemClass> FillExchangeContainer(const W_LStringW&, const W_ExchangeItemClass&,
                                                               W_Error*, W_ExchangeContainerInfo*) override {
        // The tests compare provider pointers and never ask for data, so null is enough here.
        return nullptr;
    }
};

class RegistryTest : public ::testing::Test {
  protected:
    W_DynamicForeignServiceRegistry& registry = W_DynamicForeignServiceRegistry::GetInstance();
    void TearDown() override {
        for (const W_LStringW& module : registry.GetRegisteredModules())
            registry.UnregisterService(module);
    }
};

TEST_F(RegistryTest, RegisteredProviderIsFoundByExactNameAndNotOwned) {
    auto provider = std::make_unique<NullProvider>();
    W_Error error;
    ASSERT_TRUE(registry.RegisterService("capturemod", provider.get(), nullptr, error, false));
    EXPECT_TRUE(registry.IsServiceRegistered("capturemod"));
    // Names are compared with case, so a different spelling counts as another module.
    EXPECT_FALSE(registry.IsServiceRegistered("CaptureMod"));
    EXPECT_EQ(registry.GetServiceProvider("capturemod", error), provider.get());
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(registry.UnregisterService("capturemod"));
    // The registry did not own it: the provider is still ours and alive.
    EXPECT_EQ(provider->ClassName(), W_LStringW("NullProvider"));
}

TEST_F(RegistryTest, MissingModuleGivesNullAndADetail) {
    W_Error error;
    EXPECT_EQ(registry.GetServiceProvider("basedata32", error), nullptr);
    EXPECT_EQ(error.GetCount(), 1);
    EXPECT_TRUE(error.GetEntry(0).IsDetail());
}

// One provider may serve several modules. Its destruction must remove both of its entries, while
// the entry of `other` stays.
TEST_F(RegistryTest, DestroyedProviderDropsEveryRegistration) {
    auto provider = std::make_unique<NullProvider>();
    W_Error error;
    ASSERT_TRUE(registry.RegisterService("capturemod", provider.get(), nullptr, error, false));
    ASSERT_TRUE(registry.RegisterService("basedata32", provider.get(), nullptr, error, false));
    NullProvider other;
    ASSERT_TRUE(registry.RegisterService("itembundle32", &other, nullptr, error, false));
    provider.reset();
    EXPECT_FALSE(registry.IsServiceRegistered("capturemod"));
    EXPECT_FALSE(registry.IsServiceRegistered("basedata32"));
    EXPECT_TRUE(registry.IsServiceRegistered("itembundle32"));
}

TEST_F(RegistryTest, SecondProviderForAModuleIsRefusedUnlessReplacing) {
    NullProvider first;
    NullProvider second;
    W_Error error;
    ASSERT_TRUE(registry.RegisterService("capturemod", &first, nullptr, error, false));
    // Registering the same pointer again succeeds without the replace flag; only a different
    // provider is refused, and the first one then stays in place.
    EXPECT_TRUE(registry.RegisterService("capturemod", &first, nullptr, error, false));
    EXPECT_FALSE(registry.RegisterService("capturemod", &second, nullptr, error, false));
    EXPECT_EQ(registry.GetServiceProvider("capturemod", error), &first);
    EXPECT_TRUE(registry.RegisterService("capturemod", &second, nullptr, error, true));
    EXPECT_EQ(registry.GetServiceProvider("capturemod", error), &second);
    EXPECT_FALSE(registry.RegisterService("", &first, nullptr, error, false));
    // "basedata32" is free at this point, so the refusal comes from the null provider.
    EXPECT_FALSE(registry.RegisterService("basedata32", nullptr, nullptr, error, false));
}

}  // namespace
