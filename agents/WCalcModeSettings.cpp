#include "agents/WCalcModeSettings.h"

#include <iterator>
#include <memory>

#include "agents/WKonstruktionsBezugAgent.h"
#include "callparams/WWexlaHXXMLParser.h"
#include "wrl/WExchange.h"
#include "wui/WResource.h"

// ---------------------------------------------------------------------------------------------------------
// W_CalcMode_Set

W_CalcMode_Set::W_CalcMode_Set() : W_PtrArray<W_CalcModeEntry, W_ListGrundTyp>(W_LIST_SORTED_BY_NUMBER) {
    SetMultiTyp(false);
}

// The copy builds an index of its own when first asked.
W_CalcMode_Set::W_CalcMode_Set(const W_CalcMode_Set& other) : Base(other) {}

W_CalcMode_Set& W_CalcMode_Set::operator=(const W_CalcMode_Set& other) {
    if (this != &other) {
        Base::operator=(other);
        // Needed even when both sets have the same count: GetIndex compares counts only and would
        // go on using the positions of the old entries.
        index_.reset();
    }
    return *this;
}

W_CalcMode_Set::~W_CalcMode_Set() = default;

bool W_CalcMode_Set::Add(W_CalcModeEntry* entry) {
    // Contains builds the index if need be and AddTailV then extends it through Placed, so a
    // series of Add calls does not rebuild it each time.
    if (!entry || Contains(entry->GetNumber())) return false;
    return AddTailV(entry);
}

const W_CalcMode_Set::Index& W_CalcMode_Set::GetIndex() const {
    // The count guards against a change made past the set's own operations (through the list base).
    if (index_ && indexedCount_ == GetCount()) return *index_;
    index_ = std::make_unique<Index>();
    index_->byNumber.reserve(static_cast<size_t>(GetCount()));
    index_->byKey.reserve(static_cast<size_t>(GetCount()));
    for (int i = 0; i < GetCount(); ++i)
        Take(*GetAt(i), i);
    indexedCount_ = GetCount();
    return *index_;
}

void W_CalcMode_Set::Take(const W_CalcModeEntry& entry, int position) const {
    index_->byNumber.emplace(entry.GetNumber(), position);  // the first of a number stays
    // Keys are folded here and again in GetEntry, so "b5" finds "B5"; folding on one side only
    // would miss it.
    index_->byKey.emplace(entry.GetKey().FoldCase(), position);
}

// With an index made for 3 entries, an addition at the end gives count 4 and last 3, which equals
// indexedCount_, so the entry joins at position 3. An entry sorted into the middle shifts the
// positions behind it, so the index is dropped. A failed addition leaves it alone.
bool W_CalcMode_Set::Placed(bool added, const W_CalcModeEntry* entry) {
    if (!added) return false;
    const int last = GetCount() - 1;
    if (index_ && indexedCount_ == last && GetAt(last) == entry) {
        Take(*entry, last);
        indexedCount_ = last + 1;
    } else {
        index_.reset();
    }
    return true;
}

const W_CalcModeEntry* W_CalcMode_Set::GetEntry(int number) const {
    const Index& index = GetIndex();
    auto found = index.byNumber.find(number);
    return found == index.byNumber.end() ? nullptr : GetAt(found->second);
}

const W_CalcModeEntry* W_CalcMode_Set::GetEntry(const W_LStringW& key) const {
    const Index& index = GetIndex();
    auto found = index.byKey.find(key.FoldCase());
    return found == index.byKey.end() ? nullptr : GetAt(found->second);
}

W_ID W_CalcMode_Set::GetEinheit(int number) const {
    const W_CalcModeEntry* entry = GetEntry(number);
    return entry ? entry->GetEinheit() : W_WidFactory::GetWidKeinenEintrag();
}

W_LStringW W_CalcMode_Set::GetKeys(bool onlyWithUnit) const {
    W_LStringW keys;
    bool first = true;
    W_ListPos pos;
    Reset(pos);
    while (const W_CalcModeEntry* entry = pNext(pos)) {
        if (onlyWithUnit && !entry->HasEinheit()) continue;
        if (!first) keys += u';';
        keys += entry->GetKey();
        // Cleared by the first key written, not the first entry seen, so a skipped first entry
        // leaves no leading ";".
        first = false;
    }
    return keys;
}

W_LStringW W_CalcMode_Set::GetTranslatedKey(const W_LStringW& key) const {
    const W_CalcModeEntry* entry = GetEntry(key);
    return entry ? entry->GetText() : W_LStringW();
}

W_LStringW W_CalcMode_Set::GetTranslatedKey(int number) const {
    const W_CalcModeEntry* entry = GetEntry(number);
    return entry && entry->HasEinheit() ? entry->GetText() : W_LStringW();
}

bool W_CalcMode_Set::Translate(const W_LStringW& prefix) const {
    const W_Resource& resource = WGetResource();
    W_ListPos pos;
    Reset(pos);
    while (W_CalcModeEntry* entry = pNext(pos)) {
        if (!entry->HasEinheit()) continue;
        // With the prefix of the table groups, key "B5" becomes "TAVI_STD_BMODE_B5". They share
        // that prefix, so the letter in the key keeps their texts apart.
        const W_LStringW resourceKey = prefix + entry->GetKey();
        entry->SetText(resource.GetText(resourceKey, resourceKey));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// W_CalcModeSettings

W_LStringW W_CalcModeSettings::GetTranslatedKey(const W_LStringW& key) const {
    if (!translated) Translate();
    return set.GetTranslatedKey(key);
}

W_LStringW W_CalcModeSettings::GetTranslatedKey(int number) const {
    if (!translated) Translate();
    return set.GetTranslatedKey(number);
}

bool W_CalcModeSettings::Translate() const {
    // Init must have run by now: the result is true for an empty set as well, and entries added
    // afterwards would keep their empty texts.
    translated = set.Translate(prefix);
    return true;
}

bool W_CalcModeSettings::AddEntry(const W_LStringW& numbers, const W_LStringW& letter, const W_ID& unit) {
    group = letter;
    W_String_Array tokens;
    // The list "5;6" with letter "B" makes entries keyed "B5" and "B6". Runs such as "5-8" have to
    // go through ExpandRuns first.
    StringToTokenList(numbers, tokens, u';');
    for (const W_LStringW& token : tokens) {
        int number = 0;
        if (!token.GetInt(number)) return false;
        if (!AddEntry(number, letter, unit, W_LStringW(), false)) return false;
    }
    return true;
}

bool W_CalcModeSettings::AddEntry(int number, const W_LStringW& letter, const W_ID& unit,
                                  const W_LStringW& text, bool flag) {
    group = letter;
    // The key is rebuilt from its parts: "F" and 12 give "F12". AddSortiertV places the entry by
    // number, so callers may add in any order, as the table rows do.
    W_CalcModeEntry* entry = new W_CalcModeEntry(number, unit, letter + MakeString(number), text, flag);
    // A heap that gives nothing leaves the mode out; the caller learns it from the result.
    return entry && set.AddSortiertV(entry);
}

namespace {

// "5-8;14" as "5;6;7;8;14": the tables below name runs of numbers, AddEntry takes single numbers.
W_LStringW ExpandRuns(const char* numbers) {
    W_String_Array tokens;
    StringToTokenList(W_LStringW(numbers), tokens, u';');
    W_LStringW expanded;
    auto append = [&expanded](const W_LStringW& token) {
        if (!expanded.IsEmpty()) expanded += u';';
        expanded += token;
    };
    for (const W_LStringW& token : tokens) {
        const int dash = token.Find(u'-');
        int first = 0;
        int last = 0;
        // For "5-8" the dash is at 1, first is 5 and last is 8, so 5, 6, 7 and 8 are appended. A
        // run that ends below its start adds nothing.
        if (dash > 0 && token.Left(dash).GetInt(first) && token.Mid(dash + 1).GetInt(last)) {
            for (int n = first; n <= last; ++n)
                append(MakeString(n));
        } else {
            append(token);  // a single number, parsed by AddEntry
        }
    }
    return expanded;
}

const char16_t kFixedPrefix[] = u"TAVI_STD_BMODE_";

constexpr int64_t kUnit10101 = 10101;
constexpr int64_t kUnit10102 = 10102;
constexpr int64_t kUnit10105 = 10105;
constexpr int64_t kUnit10106 = 10106;
constexpr int64_t kUnit10107 = 10107;
constexpr int64_t kNoUnit = 0;

using Row = W_CalcModeSettings::W_FixedRow;

// In each fixed table the rows together name every number from 1 to the highest exactly once, here
// 1 to 45. Keep that when a number changes its unit: it must leave its old row, and a number in no
// row is unknown to IsValidMode.
const Row kBRows[] = {
    {kUnit10102, "1;2;4;10;11;13;15;16;18;24;25;27;30;31;33;36;39"},
    {kUnit10105, "3;12;17;26;32;35;38"},
    {kUnit10101, "5-8;14;19-23;28;29;34;37;40-43"},
    {kUnit10107, "9;44;45"},
};

// Follows a pattern of five: multiples of five take kUnit10101, numbers ending in 3 or 8 take
// kUnit10105, the others kUnit10102. So 13 is in the second row, 14 in the first and 15 in the
// third.
const Row kCRows[] = {
    {kUnit10102, "1;2;4;6;7;9;11;12;14;16;17;19;21;22;24;26;27;29;31;32;34;36;37;39;41;42;44"},
    {kUnit10105, "3;8;13;18;23;28;33;38;43"},
    {kUnit10101, "5;10;15;20;25;30;35;40;45"},
};

// The G and J groups share one layout.
const Row kGJRows[] = {
    {kUnit10105, "1-3;7-9;13-15"},
    {kUnit10101, "4-6;10-12;16-18"},
    {kNoUnit, "19-25"},
};

// Numbers 1 to 205. The modes 9 and 202 to 205 carry no unit: GetAllKeys lists them and
// IsValidMode accepts them, but GetValidKeys leaves them out.
const Row kHRows[] = {
    {kUnit10102,
     "1;2;4;10;11;13;15;16;18;20;30;32;41;42;44;56;58;60;62;69;79;89;99;109;110;112;124;128;132;136;138;140;"
     "142;144;146;149;152;155;157;159;162;164-172;183;185-192"},
    {kUnit10105, "3;12;17;43;111;173-181"},
    {kUnit10106, "182;184"},
    {kUnit10101,
     "5-8;14;19;21-29;31;33-40;45-55;57;59;61;63-68;70-78;80-88;90-98;100-108;113-123;125-127;129-131;"
     "133-135;137;139;141;143;145;147;148;150;151;153;154;156;158;160;161;163;193-201"},
    {kNoUnit, "9;202-205"},
};

// Also 1 to 205, but with a split of its own: 182 has kUnit10102 here and kUnit10106 in the H
// table.
const Row kKRows[] = {
    {kUnit10102,
     "1;2;4;10;11;13;15;16;18;20;33;35;48;49;51;67;69;71;73;85;99;113;127;141;142;144;157;161;165;168;171;"
     "174;176;178;180;182;188;190;194"},
    {kUnit10105, "3;12;17;50;143;191;192;196"},
    {kUnit10101,
     "5-8;14;19;21-32;34;36-47;52-66;68;70;72;74-84;86-98;100-112;114-126;128-140;145-156;158-160;162-164;"
     "166;167;169;170;172;173;175;177;179;181;183;189;195"},
    {kUnit10106, "197"},
    {kUnit10107, "193"},
    {kNoUnit, "9;184-187;198-205"},
};

const Row kRRows[] = {
    {kUnit10102, "1;2;5;6;9;10;13;15;17;19;21;23;25;27;33-35;37"},
    {kUnit10105, "11;36"},
    {kUnit10101, "3;4;7;8;12;14;16;18;20;22;24;26;28-31"},
    {kUnit10107, "32"},
};

const Row kURows[] = {
    {kUnit10102,
     "1;2;4;10;11;13;15;16;18;20;33;35;48;49;51;67;69;71;73;85;99;113;127;141;142;144;157;162;166;170;174;"
     "178;180;181;183;185;196-199;204-207"},
    {kUnit10105, "3;12;17;50;143;188-195"},
    {kUnit10101,
     "5-8;14;19;21-32;34;36-47;52-66;68;70;72;74-84;86-98;100-112;114-126;128-140;145-156;158-161;163-165;"
     "167-169;171-173;175-177;179;182;184;186"},
    {kUnit10107, "187;200-203;208-211"},
    {kNoUnit, "9"},
};

}  // namespace

bool W_CalcModeSettings::InitFixed(const W_LStringW& letter, const W_FixedRow* rows, size_t count) {
    if (initialised) return true;
    for (size_t i = 0; i < count; ++i) {
        const W_ID unit = rows[i].unit == kNoUnit ? W_WidFactory::GetWidKeinenEintrag() : W_ID(rows[i].unit);
        if (!AddEntry(ExpandRuns(rows[i].numbers), letter, unit)) return false;
    }
    prefix = W_LStringW(kFixedPrefix);
    // Set last, so a failing row leaves the catalogue marked as not initialised.
    initialised = true;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The letter catalogues

bool W_BCalcModeSettings::Init() {
    return InitFixed(W_LStringW(u"B"), kBRows, std::size(kBRows));
}
bool W_CCalcModeSettings::Init() {
    return InitFixed(W_LStringW(u"C"), kCRows, std::size(kCRows));
}
bool W_GCalcModeSettings::Init() {
    return InitFixed(W_LStringW(u"G"), kGJRows, std::size(kGJRows));
}
bool W_HCalcModeSettings::Init() {
    return InitFixed(W_LStringW(u"H"), kHRows, std::size(kHRows));
}
bool W_JCalcModeSettings::Init() {
    // Uses the same table as the G catalogue; only the letter makes the keys differ, "J1" against
    // "G1".
    return InitFixed(W_LStringW(u"J"), kGJRows, std::size(kGJRows));
}
bool W_KCalcModeSettings::Init() {
    return InitFixed(W_LStringW(u"K"), kKRows, std::size(kKRows));
}
bool W_RCalcModeSettings::Init() {
    return InitFixed(W_LStringW(u"R"), kRRows, std::size(kRRows));
}
bool W_UCalcModeSettings::Init() {
    return InitFixed(W_LStringW(u"P"), kURows, std::size(kURows));
}

// The construction references: one entry per occupied reference of the construction-reference module.
bool W_FCalcModeSettings::Init() {
    if (initialised) return true;
    // The texts are the module's: no entry of this catalogue is ever looked up in the resources, also
    // when the Init fails part way and keeps the entries made before.
    translated = true;
    const long refusedBefore = W_Heap::RefusalCount();
    if (BuildFromModule()) return true;
    // A catalogue that the heap left short would lack modes without a word: none of it is kept.
    if (W_Heap::RefusalCount() != refusedBefore) {
        set.RemoveAll();
        group = W_LStringW();
    }
    return false;
}

bool W_FCalcModeSettings::BuildFromModule() {
    W_Error error;
    error.SetSammelModus(true);
    W_KonstruktionsBezugAgent agent(nullptr);
    W_ExchangeItemClass serviceData(u"service_data");
    std::unique_ptr<W_ExchangeItemClass> answer = agent.GetKonstruktionsBezugListe(serviceData);
    if (!answer) return false;

    auto fail = [&error](bool report) {
        if (report) WGetActiveErrorHandler().ReportError(error);
        return false;
    };
    const W_ExchangeStringKeySequence* references = nullptr;
    if (!W_WexlaHXXMLParser::GetStringKeySequence(answer.get(), u"liste_konstruktionsbezuege", references,
                                                  error, true) ||
        !references)
        return fail(true);

    for (int i = 0; i < references->GetCount(); ++i) {
        const W_ExchangeItemClass* reference = references->GetItemClassByIdx(i);
        if (!reference) return fail(false);
        W_LStringW shortName;
        W_LStringW text;
        W_ID unit;
        bool occupied = false;
        if (!W_WexlaHXXMLParser::GetStringValue(reference, u"kurzbezeichnung", shortName, error, true,
                                                W_LStringW()) ||
            !W_WexlaHXXMLParser::GetStringValue(reference, u"bezeichnung", text, error, true, W_LStringW()) ||
            !W_WexlaHXXMLParser::GetWidValue(reference, u"einheit_id", unit, error, true) ||
            !W_WexlaHXXMLParser::GetBoolValue(reference, u"belegt", occupied, error, false, false))
            return fail(true);
        if (!occupied) continue;
        W_LStringW letter;
        int number = 0;
        if (!GetFModeBezeichnung(shortName, letter, number, error)) return fail(true);
        if (!AddEntry(number, letter, unit, text, occupied)) {
            error.AddTailDetailError(W_LStringW(u"No memory for the construction reference ") + shortName, 0);
            return fail(true);
        }
    }
    initialised = true;
    return true;
}

bool W_FCalcModeSettings::GetFModeBezeichnung(const W_LStringW& shortName, W_LStringW& letter, int& number,
                                              W_Error& error) const {
    // For "F12" the letter is "F" and the rest "12" gives 12. The letter is written before the
    // test, so it changes even when the result is false.
    letter = shortName.Left(1);
    if (shortName.Mid(1).GetInt(number)) return true;
    error.AddTailDetailError(
        W_LStringW(u"Konstruktionsbezug: GetInt returned False :\"") + shortName + W_LStringW(u"\""), 0);
    return false;
}
