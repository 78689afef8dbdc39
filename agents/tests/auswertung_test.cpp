/*
 * Drives the evaluation classes behind W_6erAuswertung through their whole life: the factory picks
 * a concrete class from the kind, an exchange item fills it, its getters are read, and the data is
 * written out or copied. The later tests put such objects into W_6erAuswertungsListe and into the
 * part slots of W_6erAuswertungsObj, which take over ownership. Failures are observed on two
 * separate channels, the W_Error passed to a call and the error handler of the fixture's env, and
 * several tests check which of the two was used. Errors are appended, so a W_Error shared by
 * several calls shows the sum of their entries.
 */
#include <gtest/gtest.h>

#include "agents/W6erAuswertung.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"

using hxtest::CountMissing;
using hxtest::ItemBuilder;

namespace {

// The env member used below, with the Handler() that records reported errors, comes from the base
// fixture.
class AuswertungTest : public hxtest::PlatformTest {};

// The text is fixed because PriceFindingVersions expects exactly "kind text" back from
// GetPreisFindungsName. The version matters for price finding, where 0 and 1 select different
// answers.
W_TechnikAuswertArt Art(W_TechnikAuswertArt::AT_Art art, int version = 0) {
    return W_TechnikAuswertArt(art, u"kind text", version);
}

// Object type and module class are constants here, and the factory test compares the created
// object with these same two values, so a change must be made in both places. The result is null
// when the heap gives no memory, see FailedAllocationGivesNull.
std::unique_ptr<W_6erAuswertung> Create(W_TechnikAuswertArt::AT_Art art, bool matUndZeiten = false,
                                        int version = 0) {
    return W_6erAuswertung::Create6erAuswertung(Art(art, version), W_6erAuswertung::aObjekttyp_Anbau,
                                                u"hxentrytyp_rolladen", matUndZeiten);
}

// Opens the protected base-data copy for the tests.
struct Probe : W_6erMaterialUndZeitenAuswertung {
    // The false is the constructor argument that WithMaterialPreisErmittlung reports back; objects
    // made by the factory answer true instead.
    Probe() : W_6erMaterialUndZeitenAuswertung(false) {}
    using W_6erMaterialUndZeitenAuswertung::CopyBaseDataTo;
};

}  // namespace

// The matUndZeiten flag is examined before the kind. kPreisfindung with true gives
// W_6erMaterialUndZeitenAuswertung, with false W_6erPreisFindungsAuswertung; kHandelsKalkulation
// changes its class in the same way.
TEST_F(AuswertungTest, FactoryChoosesTheClassByTheFirstRuleThatHolds) {
    struct Case {
        W_TechnikAuswertArt::AT_Art art;
        bool matUndZeiten;
        const char16_t* className;
    };
    // The rows with true must stay next to the same kinds with false, since only the pair shows
    // that the flag wins over the kind.
    const Case cases[] = {
        {W_TechnikAuswertArt::kMatUndZeiten, false, u"W_6erMaterialUndZeitenAuswertung"},
        {W_TechnikAuswertArt::kPreisfindung, true, u"W_6erMaterialUndZeitenAuswertung"},
        {W_TechnikAuswertArt::kHandelsKalkulation, true, u"W_6erMaterialUndZeitenAuswertung"},
        {W_TechnikAuswertArt::kHandelsKalkulation, false, u"W_6erHandelskalkulationsAuswertung"},
        {W_TechnikAuswertArt::kHandelsKalkulationMitLp, false, u"W_6erHandelskalkulationsAuswertung"},
        {W_TechnikAuswertArt::kPreisAusPreistabellen, false, u"W_6erPreisAusPreistabellenAuswertung"},
        {W_TechnikAuswertArt::kPreisfindung, false, u"W_6erPreisFindungsAuswertung"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<W_6erAuswertung> a = Create(c.art, c.matUndZeiten);
        // Has to be an ASSERT, because the following lines dereference the pointer.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->ClassName(), W_LStringW(c.className));
        EXPECT_EQ(a->GetModulClass(), W_LStringW(u"hxentrytyp_rolladen"));
        EXPECT_EQ(a->GetAuswertungsObjekttyp(), W_6erAuswertung::aObjekttyp_Anbau);
        // The object keeps the kind it was asked for even where the flag chose the class: the row
        // kPreisfindung/true is a material-and-times object whose GetArt still returns
        // kPreisfindung.
        EXPECT_EQ(a->GetAuswertArt().GetArt(), c.art);
    }
}

// Compares the predicates with the downcasting getters for one object of each class. The trade
// calculation answers as a material-and-times evaluation too: its row has both mat and handel set,
// and GetMaterialUndZeitenAuswertung returns a pointer for it. Code that branches on the kind must
// therefore ask for the trade calculation first.
TEST_F(AuswertungTest, VirtualAnswersOfEachKind) {
    auto mat = Create(W_TechnikAuswertArt::kMatUndZeiten);
    auto handel = Create(W_TechnikAuswertArt::kHandelsKalkulationMitLp);
    auto ptab = Create(W_TechnikAuswertArt::kPreisAusPreistabellen);
    auto pf = Create(W_TechnikAuswertArt::kPreisfindung);
    struct Row {
        // Not owning; the four unique_ptr above hold the objects and outlive the table.
        W_6erAuswertung* a;
        // The rows below are filled by position, and six neighbouring bools convert into one
        // another silently, so a new column has to be inserted in the rows at the same place.
        bool pf, mat, ptab, handel, needsPtab, material;
    };
    const Row rows[] = {
        {mat.get(), false, true, false, false, false, true},
        {handel.get(), false, true, false, true, false, true},
        {ptab.get(), false, false, true, false, true, true},
        {pf.get(), true, false, false, false, true, true},
    };
    for (const Row& r : rows) {
        // Puts the class name into the failure message, as the checks below are the same lines for
        // four objects.
        SCOPED_TRACE(r.a->ClassName().ToUtf8());
        EXPECT_EQ(r.a->IsPreisFindungsAuswertung(), r.pf);
        EXPECT_EQ(r.a->IsMatUndZeitenAuswertung(), r.mat);
        EXPECT_EQ(r.a->IsPreisAusPreistabellenAuswertung(), r.ptab);
        EXPECT_EQ(r.a->IsHandelsKalkulationsAuswertung(), r.handel);
        EXPECT_EQ(r.a->NeedsPreisTabelle(), r.needsPtab);
        EXPECT_EQ(r.a->WithMaterialPreisErmittlung(), r.material);
        // The getter must give a pointer exactly when the predicate says yes, so callers may test
        // either one.
        EXPECT_EQ(r.a->GetPreisFindungsAuswertung() != nullptr, r.pf);
        EXPECT_EQ(r.a->GetMaterialUndZeitenAuswertung() != nullptr, r.mat);
        EXPECT_EQ(r.a->GetPreisAusPreistabellenAuswertung() != nullptr, r.ptab);
        EXPECT_EQ(r.a->LowerClassName(), r.a->ClassName().Lower());
    }
    // The counter-example to the material column, which is true in every row: built directly with
    // false, the same class answers false.
    EXPECT_TRUE(W_6erMaterialUndZeitenAuswertung(false).WithMaterialPreisErmittlung() == false);
}

// Version 0 is the old price finding and 1 the new one. Version 2 is neither, so the two
// predicates are not opposites and !IsOldPreisFindung() does not mean new.
TEST_F(AuswertungTest, PriceFindingVersions) {
    for (int version : {0, 1, 2}) {
        auto a = Create(W_TechnikAuswertArt::kPreisfindung, false, version);
        W_6erPreisFindungsAuswertung* pf = a->GetPreisFindungsAuswertung();
        ASSERT_NE(pf, nullptr);
        EXPECT_EQ(pf->IsOldPreisFindung(), version == 0);
        EXPECT_EQ(pf->IsNewPreisFindung(), version == 1);
        EXPECT_EQ(pf->GetPreisFindungsName(), W_LStringW(u"kind text"));
        EXPECT_FALSE(pf->HasUserDefPart());
    }
}

TEST_F(AuswertungTest, SetAuswertungsDatenReadsEachKindsKeys) {
    // One error object serves the whole test; the check at the end that it is empty therefore
    // covers every call, including those with optional keys left out.
    W_Error error;
    auto mat = Create(W_TechnikAuswertArt::kMatUndZeiten);
    // The temporary builder lives until the end of the full expression, so the item behind Get()
    // exists for the duration of the call.
    EXPECT_TRUE(mat->SetAuswertungsDaten(ItemBuilder().Id("id", 5).Get(), error));
    EXPECT_EQ(mat->GetRefObjId(), W_ID(5));

    auto handel = Create(W_TechnikAuswertArt::kHandelsKalkulation);
    EXPECT_TRUE(handel->SetAuswertungsDaten(ItemBuilder().Id("id", 1).Id("iddatengeber", 9).Get(), error));
    // A second, non-owning view of the same object; it stays valid because handel keeps the
    // ownership across both calls.
    auto* h = dynamic_cast<W_6erHandelskalkulationsAuswertung*>(handel.get());
    EXPECT_EQ(h->GetDatengeberID().Get(), W_ID(9));
    // The object is filled a second time without the key. The supplier 9 of the first call must
    // not survive, so an absent key resets the field and does not merely skip it.
    EXPECT_TRUE(handel->SetAuswertungsDaten(ItemBuilder().Id("id", 1).Get(), error));
    // Here an absent supplier is a null value, whereas the price finding below reports it as the
    // id 0.
    EXPECT_TRUE(h->GetDatengeberID().IsNull());

    auto pf = Create(W_TechnikAuswertArt::kPreisfindung);
    W_6erPreisFindungsAuswertung* p = pf->GetPreisFindungsAuswertung();
    ItemBuilder full;
    full.Id("id", 3).Str("preistabelle", u"PT1").Id("idpreistabelle", 4).Id("iddatengeber", 8);
    EXPECT_TRUE(pf->SetAuswertungsDaten(full.Get(), error));
    EXPECT_EQ(p->GetPreisTabellenKurzBez(), W_LStringW(u"PT1"));
    EXPECT_EQ(p->GetPreistabellenId(), W_ID(4));
    EXPECT_EQ(p->GetDatengeberID(), W_ID(8));
    // Optional keys missing: empty short name, empty ids, data supplier 0 (not the former 8).
    EXPECT_TRUE(
        pf->SetAuswertungsDaten(ItemBuilder().Id("id", 3).Null("iddatengeber", X_TYPE_ID).Get(), error));
    EXPECT_TRUE(p->GetPreisTabellenKurzBez().IsEmpty());
    EXPECT_EQ(p->GetDatengeberID(), W_ID(0));
    EXPECT_TRUE(error.IsEmpty());
}

// Reading goes key by key and stops with false at the missing formula. The id 6 and the table "PT"
// read before it stay in the object, so a false result does not mean the object is unchanged.
TEST_F(AuswertungTest, PriceTableKindKeepsWhatItReadBeforeAMissingFormula) {
    W_Error error;
    auto a = Create(W_TechnikAuswertArt::kPreisAusPreistabellen);
    EXPECT_FALSE(a->SetAuswertungsDaten(ItemBuilder().Id("id", 6).Str("preistabelle", u"PT").Get(), error));
    EXPECT_EQ(a->GetRefObjId(), W_ID(6));
    EXPECT_EQ(a->GetPreisAusPreistabellenAuswertung()->GetPreisTabellenKurzBez(), W_LStringW(u"PT"));
    EXPECT_EQ(error.GetCount(), 1);
    EXPECT_EQ(CountMissing(error, u"preistabellenformel"), 1);
    EXPECT_TRUE(env.Handler().Errors().empty());  // only appended

    // A fresh error object, so that the entry for the missing table is not mixed with the one for
    // the formula.
    W_Error noTable;
    EXPECT_FALSE(a->SetAuswertungsDaten(ItemBuilder().Id("id", 6).Get(), noTable));
    EXPECT_EQ(CountMissing(noTable, u"preistabelle"), 1);
}

// A null pointer and an item of the wrong type are treated alike: both give false and the same
// error entry. A class item whose id is null is a different failure, reported as the missing key
// "id".
TEST_F(AuswertungTest, SetAuswertungsDatenNeedsAClassWithAnId) {
    for (auto art : {W_TechnikAuswertArt::kMatUndZeiten, W_TechnikAuswertArt::kHandelsKalkulation,
                     W_TechnikAuswertArt::kPreisAusPreistabellen, W_TechnikAuswertArt::kPreisfindung}) {
        auto a = Create(art);
        W_Error error;
        EXPECT_FALSE(a->SetAuswertungsDaten(nullptr, error));
        // A plain value is an exchange item too, but not a class with members, so it passes the
        // type system and has to be refused at run time.
        W_ExchangeValue value(u"v", X_Int32(1));
        EXPECT_FALSE(a->SetAuswertungsDaten(&value, error));
        // One entry from each of the two calls above, since errors are appended. The ASSERT
        // protects the access to entry 0.
        ASSERT_EQ(error.GetCount(), 2);
        // Class name and message are joined without a separator, for example
        // "W_6erPreisFindungsAuswertungExchangeItemClass == NULL".
        EXPECT_EQ(error.GetEntry(0).text, a->ClassName() + u"ExchangeItemClass == NULL");
        EXPECT_EQ(error.GetEntry(0).number, 0);

        W_Error noId;
        EXPECT_FALSE(a->SetAuswertungsDaten(ItemBuilder().Null("id", X_TYPE_ID).Get(), noId));
        EXPECT_EQ(CountMissing(noId, u"id"), 1);
    }
}

// Writing is not the exact mirror of reading: the id that SetAuswertungsDaten demands is not
// written. The position of "technikauswertart" depends on the kind: first for the trade
// calculation, last for the price table and price finding kinds.
TEST_F(AuswertungTest, WriteAuswertungsDatenPerKind) {
    W_Error error;
    auto handel = Create(W_TechnikAuswertArt::kHandelsKalkulation);
    handel->SetAuswertungsDaten(ItemBuilder().Id("id", 1).Get(), error);
    ItemBuilder out;
    EXPECT_TRUE(handel->WriteAuswertungsDaten(out.Get(), error));
    ASSERT_EQ(out->GetCount(), 1);  // no data supplier: only the kind
    const W_ExchangeItemClass* kind = out->GetItemClass(u"technikauswertart");
    ASSERT_NE(kind, nullptr);
    // Reads the written kind into a default object and compares it whole, so art, text and version
    // have to survive the round trip as far as the comparison covers them.
    W_TechnikAuswertArt back;
    EXPECT_TRUE(back.FromExchangeItem(kind));
    EXPECT_EQ(back, handel->GetAuswertArt());
    EXPECT_FALSE(out->ItemExists(u"id"));

    handel->SetAuswertungsDaten(ItemBuilder().Id("id", 1).Id("iddatengeber", 2).Get(), error);
    // A new target, because writing adds to the item it is given and out already holds one entry.
    ItemBuilder out2;
    handel->WriteAuswertungsDaten(out2.Get(), error);
    ASSERT_EQ(out2->GetCount(), 2);
    // Index 0 is the kind, index 1 the supplier, which is written only when it has a value.
    EXPECT_EQ(out2->GetItemByIdx(1)->GetName(), W_LStringW(u"iddatengeber"));

    auto ptab = Create(W_TechnikAuswertArt::kPreisAusPreistabellen);
    ptab->SetAuswertungsDaten(ItemBuilder()
                                  .Id("id", 1)
                                  .Str("preistabelle", u"T")
                                  .Id("idpreistabelle", 3)
                                  .Str("preistabellenformel", u"F")
                                  .Get(),
                              error);
    ItemBuilder out3;
    EXPECT_TRUE(ptab->WriteAuswertungsDaten(out3.Get(), error));
    const char16_t* order[] = {u"preistabelle", u"idpreistabelle", u"preistabellenformel",
                               u"technikauswertart"};
    // The loop below compares by index, so the count must be right first.
    ASSERT_EQ(out3->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out3->GetItemByIdx(i)->GetName(), W_LStringW(order[i]));

    auto pf = Create(W_TechnikAuswertArt::kPreisfindung);
    ItemBuilder out4;
    EXPECT_TRUE(pf->WriteAuswertungsDaten(out4.Get(), error));
    // This object was never filled, yet it writes three entries: the price finding writes empty
    // fields too, where the trade calculation leaves out a supplier that is null.
    ASSERT_EQ(out4->GetCount(), 3);
    EXPECT_EQ(out4->GetItemByIdx(2)->GetName(), W_LStringW(u"technikauswertart"));

    // A sequence is an exchange item without named members and so no valid target.
    W_ExchangeItemSequence seq(u"s");
    // A wrong or null target gives false with no entry in error, unlike the reading side, which
    // adds one for each such call.
    EXPECT_FALSE(pf->WriteAuswertungsDaten(&seq, error));
    EXPECT_FALSE(pf->WriteAuswertungsDaten(nullptr, error));
    EXPECT_TRUE(error.IsEmpty());
}

// CreateCopy is called through the base pointer, so the concrete class and the fields of that
// class must both come through, not just the base data.
TEST_F(AuswertungTest, CopiesKeepClassAndData) {
    W_Error error;
    auto ptab = Create(W_TechnikAuswertArt::kPreisAusPreistabellen);
    ptab->SetAuswertungsDaten(ItemBuilder()
                                  .Id("id", 11)
                                  .Str("preistabelle", u"T")
                                  .Id("idpreistabelle", 3)
                                  .Str("preistabellenformel", u"F")
                                  .Get(),
                              error);
    auto copy = ptab->CreateCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ClassName(), ptab->ClassName());
    EXPECT_EQ(copy->GetRefObjId(), W_ID(11));
    EXPECT_EQ(copy->GetModulClass(), ptab->GetModulClass());
    EXPECT_EQ(copy->GetPreisAusPreistabellenAuswertung()->GetPreistabellenFormel(), W_LStringW(u"F"));
    EXPECT_EQ(copy->GetPreisAusPreistabellenAuswertung()->GetPreistabellenId(), W_ID(3));

    // Version 1 is chosen because it differs from the default 0: a copy that lost the version
    // would answer as the old price finding.
    auto pf = Create(W_TechnikAuswertArt::kPreisfindung, false, 1);
    pf->SetAuswertungsDaten(ItemBuilder().Id("id", 2).Id("iddatengeber", 5).Get(), error);
    auto pfCopy = pf->CreateCopy();
    EXPECT_TRUE(pfCopy->GetPreisFindungsAuswertung()->IsNewPreisFindung());
    EXPECT_EQ(pfCopy->GetPreisFindungsAuswertung()->GetDatengeberID(), W_ID(5));

    auto mat = Create(W_TechnikAuswertArt::kMatUndZeiten);
    // The factory object answers true here. A copy built with a fixed false instead of the
    // source's setting would fail.
    EXPECT_TRUE(mat->CreateCopy()->WithMaterialPreisErmittlung());
}

// The base-data copy works only into the same class. A foreign target is reported to the error
// handler, as the method has no W_Error parameter, and the caller sees false.
TEST_F(AuswertungTest, CopyBaseDataIntoAnotherClassIsReported) {
    Probe probe;
    auto pf = Create(W_TechnikAuswertArt::kPreisfindung);
    EXPECT_FALSE(probe.CopyBaseDataTo(pf.get()));
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_TRUE(
        env.Handler().Contains(u"W_6erMaterialUndZeitenAuswertung CopyBaseDataTo: illegal data type"));
    // A null target is refused with false as well.
    EXPECT_FALSE(probe.CopyBaseDataTo(nullptr));
    Probe target;
    EXPECT_TRUE(probe.CopyBaseDataTo(&target));
}

// The factory answers an exhausted heap with a null pointer and no exception, so callers have to
// check its result.
TEST_F(AuswertungTest, FailedAllocationGivesNull) {
    W_Heap::FailNextAllocations(1);
    EXPECT_EQ(Create(W_TechnikAuswertArt::kPreisfindung), nullptr);
    // Sets the number of pending failures back to 0, so that one left unused cannot hit a later
    // allocation.
    W_Heap::FailNextAllocations(0);
}

// --- W_6erAuswertungsListe and W_6erAuswertungsObj ----------------------------------------------------

TEST_F(AuswertungTest, ListCopiesEveryKindWithItsOwnClass) {
    // The list stores base pointers, so copying it has to create each entry with its own class.
    // The two entries carry data that only their derived classes hold: the supplier 2 and the
    // version 1.
    W_6erAuswertungsListe list;
    W_Error error;
    auto handel = Create(W_TechnikAuswertArt::kHandelsKalkulation);
    handel->SetAuswertungsDaten(ItemBuilder().Id("id", 1).Id("iddatengeber", 2).Get(), error);
    // release() hands the object over to the list; handel is null from here on.
    list.AddTail(handel.release());
    list.AddTail(Create(W_TechnikAuswertArt::kPreisfindung, false, 1).release());

    W_6erAuswertungsListe copy(list);
    W_6erAuswertungsListe assigned;
    // The target starts with an entry of its own. After the assignment the count must be 2 and not
    // 3, so the old content is replaced.
    assigned.AddTail(Create(W_TechnikAuswertArt::kMatUndZeiten).release());
    assigned = list;
    for (const W_6erAuswertungsListe* l : {&copy, &assigned}) {
        ASSERT_EQ(l->GetCount(), 2);
        // Different addresses show that the entry was cloned; a shared pointer would be deleted by
        // two lists.
        EXPECT_NE(l->GetAt(0), list.GetAt(0));
        EXPECT_EQ(l->GetAt(0)->ClassName(), W_LStringW(u"W_6erHandelskalkulationsAuswertung"));
        EXPECT_EQ(dynamic_cast<W_6erHandelskalkulationsAuswertung*>(l->GetAt(0))->GetDatengeberID().Get(),
                  W_ID(2));
        EXPECT_EQ(l->GetAt(1)->ClassName(), W_LStringW(u"W_6erPreisFindungsAuswertung"));
        EXPECT_TRUE(l->GetAt(1)->GetPreisFindungsAuswertung()->IsNewPreisFindung());
    }
}

// Writing a part the object does not hold gives false and a text entry naming the operation, while
// a held part writes its data and gives true.
TEST_F(AuswertungTest, ObjectWritesOnlyPartsItHolds) {
    W_6erAuswertungsObj obj;
    W_Error error;
    ItemBuilder out;
    EXPECT_FALSE(obj.WriteJalousieAuswertungsDaten(out.Get(), error));
    ASSERT_EQ(error.GetCount(), 1);
    EXPECT_EQ(error.GetEntry(0).text, W_LStringW(u"W_6erAuswertungsObj::WriteJalousieAuswertungsDaten"));
    EXPECT_EQ(error.GetEntry(0).kind, W_ErrorEntry::Kind::Text);
    EXPECT_EQ(error.GetEntry(0).number, 0);
    // Uses the same error object again, so its message is found at index 1 behind the one of the
    // first call.
    EXPECT_FALSE(obj.WriteTechnikartikelAuswertungsDaten(out.Get(), error));
    EXPECT_EQ(error.GetEntry(1).text,
              W_LStringW(u"W_6erAuswertungsObj::WriteTechnikartikelAuswertungsDaten"));

    obj.SetRolladenAuswertung(Create(W_TechnikAuswertArt::kMatUndZeiten));
    EXPECT_TRUE(obj.IsRolladenAuswertung());
    EXPECT_TRUE(obj.WriteRolladenAuswertungsDaten(out.Get(), error));
    EXPECT_TRUE(out->ItemExists(u"technikauswertart"));
    // A null pointer empties the slot, and the predicate follows at once; there is no separate
    // method for removing a part.
    obj.SetRolladenAuswertung(nullptr);
    EXPECT_FALSE(obj.IsRolladenAuswertung());
}

TEST_F(AuswertungTest, EachMissingPartIsNamedByItsOwnOperation) {
    using Write = bool (W_6erAuswertungsObj::*)(W_ExchangeItem*, W_Error&);
    // A table of member pointers with the text each operation must report, so a message copied
    // from a neighbouring operation is noticed.
    const struct {
        Write write;
        const char16_t* text;
    } parts[] = {
        {&W_6erAuswertungsObj::WritePositionsAuswertungsDaten,
         u"W_6erAuswertungsObj::WritePositionsAuswertungsDaten"},
        {&W_6erAuswertungsObj::WriteRolladenAuswertungsDaten,
         u"W_6erAuswertungsObj::WriteRolladenAuswertungsDaten"},
        {&W_6erAuswertungsObj::WriteJalousieAuswertungsDaten,
         u"W_6erAuswertungsObj::WriteJalousieAuswertungsDaten"},
        {&W_6erAuswertungsObj::WriteFliegengitterAuswertungsDaten,
         u"W_6erAuswertungsObj::WriteFliegengitterAuswertungsDaten"},
        {&W_6erAuswertungsObj::WriteTechnikartikelAuswertungsDaten,
         u"W_6erAuswertungsObj::WriteTechnikartikelAuswertungsDaten"},
    };
    W_6erAuswertungsObj obj;
    for (const auto& part : parts) {
        SCOPED_TRACE(W_LStringW(part.text).ToUtf8());
        // Error and target are made anew for every part, which lets the checks demand exactly one
        // entry and an empty target.
        W_Error error;
        ItemBuilder out;
        EXPECT_FALSE((obj.*part.write)(out.Get(), error));
        ASSERT_EQ(error.GetCount(), 1);
        EXPECT_EQ(error.GetEntry(0).kind, W_ErrorEntry::Kind::Text);
        EXPECT_EQ(error.GetEntry(0).text, W_LStringW(part.text));
        EXPECT_EQ(error.GetEntry(0).number, 0);
        EXPECT_EQ(out->GetCount(), 0);
    }
}

// Covers the three ways to duplicate the object: copy construction, assignment to itself and
// assignment over existing parts.
TEST_F(AuswertungTest, ObjectCopiesAreDeepAndSelfAssignmentKeepsAll) {
    W_6erAuswertungsObj obj;
    obj.SetPositionsAuswertung(Create(W_TechnikAuswertArt::kPreisfindung));
    obj.SetFliegengitterAuswertung(Create(W_TechnikAuswertArt::kHandelsKalkulation));
    W_6erAuswertungsObj copy(obj);
    EXPECT_NE(copy.GetPositionsAuswertung(), obj.GetPositionsAuswertung());
    EXPECT_EQ(copy.GetFliegengitterAuswertung()->ClassName(),
              W_LStringW(u"W_6erHandelskalkulationsAuswertung"));
    // An empty slot stays empty in the copy.
    EXPECT_FALSE(copy.IsJalousieAuswertung());

    // The reference makes the assignment below run from obj into obj.
    W_6erAuswertungsObj& self = obj;
    const W_6erAuswertung* before = obj.GetPositionsAuswertung();
    obj = self;
    // The address must be the same, so self-assignment neither deletes nor re-creates the parts.
    EXPECT_EQ(obj.GetPositionsAuswertung(), before);
    EXPECT_TRUE(obj.IsFliegengitterAuswertung());

    W_6erAuswertungsObj assigned;
    // A part that obj does not have; the assignment must remove it, not only add the parts that
    // obj holds.
    assigned.SetJalousieAuswertung(Create(W_TechnikAuswertArt::kMatUndZeiten));
    assigned = obj;
    EXPECT_FALSE(assigned.IsJalousieAuswertung());
    EXPECT_TRUE(assigned.IsPositionsAuswertung());
}
