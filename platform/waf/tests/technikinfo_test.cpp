#include <gtest/gtest.h>

#include "waf/WTechnikInfo.h"

namespace {

// Uses EXPECT_TRUE because the ASSERT macros need a function returning void. The class is returned
// even after a failed write, so the caller's own checks still run.
std::unique_ptr<W_ExchangeItemClass> Written(const auto& info) {
    auto cls = std::make_unique<W_ExchangeItemClass>(W_LStringW(u"info"));
    EXPECT_TRUE(info.ToExchangeItem(cls.get()));
    return cls;
}

}  // namespace

TEST(TechnikInfo, EvaluationKindKindTestsAndRoundTrip) {
    struct Case {
        W_TechnikAuswertArt::AT_Art art;
        bool pf, mat, hk, hkLp, ptab;
    };
    // Each kind answers true to exactly one of the five tests; the kind with Lp does not count as
    // plain HandelsKalkulation.
    const Case cases[] = {{W_TechnikAuswertArt::kPreisfindung, true, false, false, false, false},
                          {W_TechnikAuswertArt::kMatUndZeiten, false, true, false, false, false},
                          {W_TechnikAuswertArt::kHandelsKalkulation, false, false, true, false, false},
                          {W_TechnikAuswertArt::kHandelsKalkulationMitLp, false, false, false, true, false},
                          {W_TechnikAuswertArt::kPreisAusPreistabellen, false, false, false, false, true}};
    for (const Case& c : cases) {
        W_TechnikAuswertArt art(c.art, u"Text", 1);
        art.SetPoolBearbeitbar(true);
        art.SetUserDefPart(X_Blob(W_RefBasis_SC<W_Archive>(new W_Archive("u", 1))));
        EXPECT_EQ(art.IsPreisfindung(), c.pf);
        EXPECT_EQ(art.IsMatUndZeitenAuswertung(), c.mat);
        EXPECT_EQ(art.IsHandelsKalkulation(), c.hk);
        EXPECT_EQ(art.IsHandelsKalkulationMitLp(), c.hkLp);
        EXPECT_EQ(art.IsPreisAusPreistabellenAuswertung(), c.ptab);
        W_ExchangeItemClass cls(u"technikauswertart");
        ASSERT_TRUE(art.ToExchangeItem(&cls));
        W_TechnikAuswertArt back;
        ASSERT_TRUE(back.FromExchangeItem(&cls));
        EXPECT_EQ(back.GetArt(), c.art);
        EXPECT_EQ(back.GetText(), W_LStringW(u"Text"));
        EXPECT_EQ(back.GetPreisFindungsVersion(), 1);
        EXPECT_TRUE(back.IsPoolBearbeitbar());
        // Stops here on a null blob, since the next line dereferences it. The one byte expected
        // there is the "u" stored above.
        ASSERT_FALSE(back.GetUserDefPart().IsNull());
        EXPECT_EQ(back.GetUserDefPart().Get()->Bufsize(), 1u);
    }
}

TEST(TechnikInfo, EvaluationKindRefusesUnknownKindsAndStaysUnchanged) {
    W_TechnikAuswertArt art(W_TechnikAuswertArt::kMatUndZeiten, u"keep");
    for (int bad : {-1, 5}) {
        W_ExchangeItemClass cls(u"technikauswertart");
        cls.AddItem(new W_ExchangeValue(u"auswertart", X_Int32(bad)));
        cls.AddItem(new W_ExchangeValue(u"text", X_String(W_LStringW(u"other"))));
        EXPECT_FALSE(art.FromExchangeItem(&cls));
    }
    // The number as a string is refused too: the reader wants an integer value and does not
    // convert.
    W_ExchangeItemClass text(u"technikauswertart");
    text.AddItem(new W_ExchangeValue(u"auswertart", X_String(W_LStringW(u"1"))));
    EXPECT_FALSE(art.FromExchangeItem(&text));
    EXPECT_FALSE(art.FromExchangeItem(nullptr));
    // The refused classes carried the text "other", so the old text shows that a failed read
    // assigns nothing.
    EXPECT_EQ(art.GetText(), W_LStringW(u"keep"));
    EXPECT_TRUE(art.IsMatUndZeitenAuswertung());
}

TEST(TechnikInfo, ModuleKeyStatusAndPresetsRoundTrip) {
    W_TechnikModulKey key(u"MODUL", u"SEKTION", u"K1");
    W_TechnikModulKey keyBack;
    // The temporary class returned by Written lives until the end of the full expression, so the
    // raw pointer stays valid during the read.
    ASSERT_TRUE(keyBack.FromExchangeItem(Written(key).get()));
    EXPECT_EQ(keyBack, key);
    W_ExchangeItemClass noName(u"k");
    EXPECT_FALSE(keyBack.FromExchangeItem(&noName));
    EXPECT_EQ(keyBack, key);

    W_TechnikPosStatus status(true);
    status.SetFehlerhaft(true);
    W_TechnikPosStatus statusBack;
    ASSERT_TRUE(statusBack.FromExchangeItem(Written(status).get()));
    EXPECT_EQ(statusBack, status);

    W_AnbauMassVorgaben presets;
    presets.SetBreite(X_Double(1200.0));
    presets.SetTiefe(X_Double(60.0));
    W_AnbauMassVorgaben presetsBack;
    // Set beforehand to show that reading replaces the whole object: the source has no Hoehe, so
    // this 5.0 must end up null instead of surviving.
    presetsBack.SetHoehe(X_Double(5.0));
    ASSERT_TRUE(presetsBack.FromExchangeItem(Written(presets).get()));
    EXPECT_EQ(presetsBack, presets);
    EXPECT_TRUE(presetsBack.GetHoehe().IsNull());
}

TEST(TechnikInfo, WriterReportsTheFirstValueTheHeapCouldNotGive) {
    W_ExchangeItemClass cls(u"c");
    W_ExchangeWriter w(cls);
    w.Int(u"a", 1);
    // Makes just the next allocation fail, which hits "b". The writer carries on with "c", so two
    // values arrive, yet Ok stays false and the failed key remains "b".
    W_Heap::FailNextAllocations(1);
    w.Int(u"b", 2);
    w.Int(u"c", 3);
    W_Heap::FailNextAllocations(0);
    EXPECT_FALSE(w.Ok());
    EXPECT_EQ(w.FailedKey(), W_LStringW(u"b"));
    EXPECT_EQ(cls.GetCount(), 2);
}

// Both writers name the key whose value the heap could not give when the key is one they refer to; the
// values they made refer to their keys, and a class outlives its writer.
TEST(TechnikInfo, WritersReportTheKeyOfTheFirstValueTheHeapCouldNotGive) {
    const W_KeyName* keys[] = {&WKey<u"materialart">(), &WKey<u"tempbtrievebeleg">(),
                               &WKey<u"fliegengitter_vorlagennummer">()};
    // The heap's writer asks the heap once per value.
    for (size_t failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        W_ExchangeItemClass cls(u"c");
        W_ExchangeWriter w(cls);
        for (size_t i = 0; i < 3; ++i) {
            W_Heap::FailNextAllocations(i == failing ? 1 : 0);
            w.Int(*keys[i], static_cast<int32_t>(i));
        }
        W_Heap::FailNextAllocations(0);
        EXPECT_FALSE(w.Ok());
        EXPECT_EQ(w.FailedKey(), *keys[failing]);
        ASSERT_EQ(cls.GetCount(), 2);
        for (size_t i = 0; i < 3; ++i) {
            if (i == failing) continue;
            EXPECT_EQ(&cls.GetItem(*keys[i])->GetName(), keys[i]);
        }
    }
    // The arena writer without its storage fails under the first key.
    W_ExchangeItemClass cls(u"c");
    {
        W_Heap::FailNextAllocations(1);
        W_ExchangeArenaWriter w(cls, 2);
        W_Heap::FailNextAllocations(0);
        w.Int(*keys[1], 1).Int(*keys[2], 2);
        EXPECT_EQ(w.FailedKey(), *keys[1]);
    }
    // A whole write, read after its writer is gone.
    {
        W_ExchangeArenaWriter w(cls, 2);
        w.String(*keys[1], u"beleg.ang").Int(W_LStringW(u"an_owned_key"), 3);
    }
    std::unique_ptr<W_ExchangeItemClass> copy = cls.CreateClassCopy();
    ASSERT_NE(copy->GetItemValue(*keys[1]), nullptr);
    EXPECT_EQ(copy->GetItemValue(*keys[1])->GetStringValue(), W_LStringW(u"beleg.ang"));
    EXPECT_EQ(&copy->GetItem(u"tempbtrievebeleg")->GetName(), keys[1]);
    EXPECT_EQ(copy->GetItemValue(u"an_owned_key")->GetInt32Value(), 3);
}

// The arena writer adds after what the class holds, also where children were taken out before, and every
// value it added is found by name once it is finished.
TEST(TechnikInfo, ArenaWriterAddsAfterTheChildrenAndIndexesWhatItAdded) {
    W_ExchangeItemClass cls(u"c");
    W_ExchangeWriter before(cls);
    for (int i = 0; i < 40; ++i)
        before.Int(W_LStringW(u"v") + MakeString(i), i);
    for (int i = 1; i <= 30; ++i)
        ASSERT_TRUE(cls.RemoveItem(W_LStringW(u"v") + MakeString(i)));
    {
        W_ExchangeArenaWriter w(cls, 3);
        w.Int(u"first", 1).String(u"second", u"zwei").Double(u"v0", 0.5);
        w.Finish();
        EXPECT_TRUE(w.Ok());
    }
    ASSERT_EQ(cls.GetCount(), 13);
    EXPECT_EQ(cls.GetItemByIdx(0)->GetName(), W_LStringW(u"v0"));
    EXPECT_EQ(cls.GetItemByIdx(10)->GetName(), W_LStringW(u"first"));
    ASSERT_NE(cls.GetItemValue(u"first"), nullptr);
    EXPECT_EQ(cls.GetItemValue(u"first")->GetInt32Value(), 1);
    EXPECT_EQ(cls.GetItemValue(u"second")->GetStringValue(), W_LStringW(u"zwei"));
    EXPECT_EQ(cls.GetItemValue(u"v0")->GetDoubleValue(), 0.5);  // the later "v0" answers
    EXPECT_EQ(cls.GetItemValue(u"v39")->GetInt32Value(), 39);
}

// A value the arena could not place fails the writer under the first key that found no room.
TEST(TechnikInfo, ArenaWriterReportsTheFirstValueTheHeapCouldNotGive) {
    W_ExchangeItemClass cls(u"c");
    W_Heap::FailNextAllocations(1);  // the arena's first block
    W_ExchangeArenaWriter w(cls, 2);
    W_Heap::FailNextAllocations(0);
    w.Int(u"a", 1).Int(u"b", 2);
    w.Finish();
    EXPECT_FALSE(w.Ok());
    EXPECT_EQ(w.FailedKey(), W_LStringW(u"a"));
    EXPECT_EQ(cls.GetCount(), 0);
}
