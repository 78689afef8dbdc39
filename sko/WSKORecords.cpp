/*
 * Maps the group and fill type numbers of SKO records to names, visibility and level masks, and
 * reads a record's text field. Names start as UTF-8 literals picked by type and variant; tables,
 * one per variant, turn them into strings once, and later look-ups return pointers into those
 * tables. A type without an entry falls back to its number as text. The text readers get a bare
 * record pointer and no length, so the caller must pass a complete record of the matching variant.
 */
#include "sko/WSKORecords.h"

#include <cstring>
#include <deque>
#include <vector>

#include "wrl/WArchive.h"

namespace SKO {

// A number outside these bands, such as 958, counts as an ordinary group, which IsGroupVisible
// always shows.
bool IsDimensionGroup(int t) {
    return (t >= 991 && t <= 994) || (t >= 901 && t <= 904) || (t >= 981 && t <= 984) ||
           (t >= 971 && t <= 975) || (t >= 961 && t <= 964) || (t >= 951 && t <= 957);
}

bool IsGroupVisible(int t, int flags, bool reversal, bool unicode) {
    if (!IsDimensionGroup(t)) return true;
    // Compares the whole value, not a bit: flags 3 does not hide a group. Reversal lifts only this
    // test, so 992 with flags 1 appears under reversal while 972 stays hidden either way.
    if (flags == 1 && !reversal) return false;
    if ((t >= 991 && t <= 994) || (t >= 901 && t <= 904)) return true;
    return unicode && t >= 951 && t <= 957;
}

// The single-bit masks equal the levels DimensioningLevelForStyle gives for styles 1 to 3. Other
// types get all bits, even 952, which is visible in the Unicode variant.
uint8_t DimensionGroupMask(int t, bool unicode) {
    if (t == 901 || t == 991 || (unicode && t == 951)) return 2;
    if (t == 902 || t == 903 || t == 992 || t == 993) return 0x40;
    if (t == 904 || t == 994) return 0x80;
    return 0xFF;
}

namespace {

// The texts of the named group and fill types (UTF-8), null for types named by their number.
const char* GroupText(int t, bool unicode) {
    const char* name = nullptr;
    switch (t) {
        case 991:
            name = "Vermaßung: Gesamt";
            break;
        case 992:
            name = "Vermaßung: Umriß";
            break;
        case 993:
            name = "Vermaßung: Pfosten/Riegel";
            break;
        case 994:
            name = "Vermaßung: Sprossen";
            break;
        case 901:
            name = "Vermaßung: Gesamt ohne Aufdopplung";
            break;
        case 902:
            name = "Vermaßung: Umriß ohne Aufdopplung";
            break;
        case 903:
            name = "Vermaßung: Pfosten/Riegel ohne Aufdopplung";
            break;
        case 904:
            name = "Vermaßung: Sprossen ohne Aufdopplung";
            break;
        case 981:
            name = "Vermaßung: Material(Gesamt)";
            break;
        case 982:
            name = "Vermaßung: Material(Umriß)";
            break;
        case 983:
            name = "Vermaßung: Material(Pfosten/Riegel)";
            break;
        case 984:
            name = "Vermaßung: Material(Sprossen)";
            break;
        case 971:
            name = "Vermaßung: Element(Gesamt)";
            break;
        case 972:
            name = "Vermaßung: Element(Umriß)";
            break;
        case 973:
            name = "Vermaßung: Element(Pfosten/Riegel)";
            break;
        case 974:
            name = "Vermaßung: Element(Sprossen)";
            break;
        case 975:
            name = "Vermaßung: Element(SprossenFib)";
            break;
        case 961:
            name = "Vermaßung: Flügel (Gesamt)";
            break;
        case 962:
            name = "Vermaßung: Flügel (Umriß)";
            break;
        case 964:
            name = "Vermaßung: Flügel (Sprossen)";
            break;
        case 951:
            name = "Vermaßung: Glas (Gesamt)";
            break;
        case 952:
            name = "Vermaßung: Glas (Umriß)";
            break;
        case 954:
            name = "Vermaßung: Glas (Sprossen)";
            break;
        case 200:
            name = "Beschlag";
            break;
        case 160:
        case 161:
            name = "Sprosse";
            break;
        case 101:
        case 121:
            name = "Blendrahmen";
            break;
        case 151:
            name = "Flügel";
            break;
        case 210:
            name = "FlügelGriff";
            break;
        case 220:
            name = "Feldnummer";
            break;
        default:
            break;
    }
    // The ranges are tried only after the switch found nothing, so an exact case wins over them.
    if (!name && t >= 180 && t <= 183) name = "Rollladen";
    if (!name && unicode) {
        if (t == 133)
            name = "PfostenVerbindung";
        else if (t >= 190 && t <= 193)
            name = "Jalousie";
        else if (t >= 195 && t <= 198)
            name = "Fliegengitter";
    }
    return name;
}

// The same number can mean something else here than in GroupText: 951 is "Sprosse" as a fill but a
// glass dimensioning as a Unicode group.
const char* FillText(int t, bool unicode) {
    if (t >= 100 && t <= 132) return "Blendrahmen";
    if (t == 170) return "Glasleiste";
    if (unicode && t == 231) return "Glas";
    if (t >= 140 && t <= 152) return "Flügel";
    if (t >= 180 && t <= 183) return "Rollladen";
    if ((t >= 947 && t <= 957) || t == 160) return "Sprosse";
    if (t == 230) return "Füllung";
    if (unicode) {
        if (t == 240) return "JPG/EMF-Füllung";
        if (t >= 190 && t <= 193) return "Jalousie";
        if (t >= 195 && t <= 198) return "Fliegengitter";
    }
    return nullptr;
}

// The names of one variant's group or fill types, each built once. Every named type lies in 100..999.
class NameTable {
  public:
    // Types with equal texts share one string. In the 8-bit group table 101 stores "Blendrahmen"
    // at position 0 and gets index 1, 121 finds it again and also gets 1, and 151 adds "Flügel"
    // with index 2.
    NameTable(const char* (*text)(int, bool), bool unicode) {
        for (int t = kFirst; t <= kLast; ++t) {
            const char* utf8 = text(t, unicode);
            if (!utf8) continue;
            size_t k = 0;
            while (k < texts_.size() && std::strcmp(texts_[k], utf8) != 0)
                ++k;
            if (k == texts_.size()) {
                // Keeps the bare pointer, so the text functions must return literals or other
                // lasting storage. Both containers grow together, which lets k address either.
                texts_.push_back(utf8);
                names_.emplace_back(utf8);
            }
            // Zero is reserved for "no name", hence the + 1; a byte leaves room for 255 distinct
            // texts per table.
            index_[t - kFirst] = static_cast<uint8_t>(k + 1);
        }
    }
    const W_LStringW* Find(int t) const {
        if (t < kFirst || t > kLast || index_[t - kFirst] == 0) return nullptr;
        return &names_[index_[t - kFirst] - 1];
    }

  private:
    // A type named outside this range would never enter the table and would be shown as its
    // number.
    static constexpr int kFirst = 100;
    static constexpr int kLast = 999;
    uint8_t index_[kLast - kFirst + 1] = {};
    std::vector<const char*> texts_;
    std::deque<W_LStringW> names_;  // stable while the table grows
};

}  // namespace

const W_LStringW* GroupNameConstant(int t, bool unicode) {
    // The first call builds both variants, whichever is asked for; the language runs this
    // initialisation once even if several threads arrive together.
    static const NameTable names8(GroupText, false), namesUnicode(GroupText, true);
    return (unicode ? namesUnicode : names8).Find(t);
}

const W_LStringW* FillNameConstant(int t, bool unicode) {
    static const NameTable names8(FillText, false), namesUnicode(FillText, true);
    return (unicode ? namesUnicode : names8).Find(t);
}

W_LStringW GroupName(int t, bool unicode) {
    const W_LStringW* name = GroupNameConstant(t, unicode);
    return name ? *name : MakeString(t);
}

W_LStringW FillName(int t, bool unicode) {
    const W_LStringW* name = FillNameConstant(t, unicode);
    return name ? *name : MakeString(t);
}

uint8_t DimensioningLevelForStyle(int style) {
    switch (style) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 0x40;
        case 3:
            return 0x80;
        default:
            return 0xFF;
    }
}

namespace {
// Clamps the stored length: -3 gives 0 and 40 gives 11. The limit also keeps reads inside the
// record, as 11 UTF-16 units from offset 30 end exactly at byte 52.
int TextCount(const uint8_t* record) {
    int length = I16(record, 28);
    if (length < 1) return 0;
    return length < kMaxTextLength ? length : kMaxTextLength;
}
}  // namespace

W_LStringA ReadTextA(const uint8_t* record) {
    int count = TextCount(record);
    const char* text = reinterpret_cast<const char*>(record + kTextOffset);
    int n = 0;
    while (n < count && text[n] != '\0')
        ++n;
    // Built from a count because a text that fills its field has no terminating NUL. Length 5 over
    // "AB", a blank, NUL and "X" gives n = 3, then "AB" after trimming.
    W_LStringA result(text, n);
    result.TrimRight();
    return result;
}

W_LStringW ReadTextW(const uint8_t* record) {
    int count = TextCount(record);
    std::u16string units;
    for (int i = 0; i < count; ++i) {
        // The stored length counts code units, not bytes, so unit i lies at 30 + 2 * i.
        char16_t unit = static_cast<char16_t>(W_LE::U16(record + kTextOffset + 2 * i));
        if (unit == 0) break;
        units.push_back(unit);
    }
    W_LStringW result(std::move(units));
    result.TrimRight();
    return result;
}

}  // namespace SKO
