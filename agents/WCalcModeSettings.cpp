#include "agents/WCalcModeSettings.h"

#include "wui/WResource.h"

// ---------------------------------------------------------------------------------------------------------
// W_CalcMode_Set

W_CalcMode_Set::W_CalcMode_Set() : W_PtrArray<W_CalcModeEntry, W_ListGrundTyp>(W_LIST_SORTED_BY_NUMBER) {
    SetMultiTyp(false);
}

W_CalcMode_Set::W_CalcMode_Set(const W_CalcMode_Set& other) = default;

W_CalcMode_Set& W_CalcMode_Set::operator=(const W_CalcMode_Set& other) = default;

W_CalcMode_Set::~W_CalcMode_Set() = default;

bool W_CalcMode_Set::Add(W_CalcModeEntry* entry) {
    if (!entry || Contains(entry->GetNumber())) return false;
    return AddTailV(entry);
}

const W_CalcModeEntry* W_CalcMode_Set::GetEntry(int number) const {
    W_ListPos pos;
    Reset(pos);
    while (const W_CalcModeEntry* entry = pNext(pos))
        if (entry->GetNumber() == number) return entry;
    return nullptr;
}

const W_CalcModeEntry* W_CalcMode_Set::GetEntry(const W_LStringW& key) const {
    W_ListPos pos;
    Reset(pos);
    while (const W_CalcModeEntry* entry = pNext(pos))
        if (entry->GetKey().CompareNoCase(key) == 0) return entry;
    return nullptr;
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
    translated = set.Translate(prefix);
    return true;
}

bool W_CalcModeSettings::AddEntry(const W_LStringW& numbers, const W_LStringW& letter, const W_ID& unit) {
    group = letter;
    W_String_Array tokens;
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
    W_CalcModeEntry* entry = new W_CalcModeEntry(number, unit, letter + MakeString(number), text, flag);
    // A heap that gives nothing leaves the mode out; the caller learns it from the result.
    return entry && set.AddSortiertV(entry);
}

// ---------------------------------------------------------------------------------------------------------
// The letter catalogues. Their mode tables are not filled in this build: each Init leaves its catalogue
// empty and answers false.

bool W_BCalcModeSettings::Init() {
    return false;
}
bool W_CCalcModeSettings::Init() {
    return false;
}
bool W_FCalcModeSettings::Init() {
    return false;
}
bool W_GCalcModeSettings::Init() {
    return false;
}
bool W_HCalcModeSettings::Init() {
    return false;
}
bool W_JCalcModeSettings::Init() {
    return false;
}
bool W_KCalcModeSettings::Init() {
    return false;
}
bool W_RCalcModeSettings::Init() {
    return false;
}
bool W_UCalcModeSettings::Init() {
    return false;
}
