/*
 * Provides two process-wide objects that the host fills and other code reads: the general settings
 * and the language settings. Choosing a language builds two ICU collators and wraps them as one
 * comparator, which callers borrow. Resetting the general settings leaves the language and its
 * comparator as they are.
 */
#include "waf/WSettings.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

W_LStringW W_SystemSettings::GetSetting(W_SystemSettingRole role) const {
    auto it = entries_.find(role);
    return it == entries_.end() ? W_LStringW() : it->second;
}

void W_Settings::Reset() {
    system_.Clear();
    user_.Set(W_ID(), W_LStringW());
    version_.SetProductVersion(W_LStringW());
}

W_Settings& WGetSettings() {
    static W_Settings settings;
    return settings;
}

namespace {

icu::UnicodeString ToIcu(const W_LStringW& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.c_str()), s.GetLength());
}

// Compares by the collation rules of one language.
class W_CollatorComparator : public IComparator {
  public:
    explicit W_CollatorComparator(std::unique_ptr<icu::Collator> tertiary,
                                  std::unique_ptr<icu::Collator> secondary)
        : tertiary_(std::move(tertiary)), secondary_(std::move(secondary)) {}
    int Compare(const W_LStringW& a, const W_LStringW& b) const override { return Run(*tertiary_, a, b); }
    int CompareNoCase(const W_LStringW& a, const W_LStringW& b) const override {
        return Run(*secondary_, a, b);
    }

  private:
    static int Run(const icu::Collator& c, const W_LStringW& a, const W_LStringW& b) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = c.compare(ToIcu(a), ToIcu(b), status);
        // When ICU fails, both comparisons fall back to the string's own Compare, so a result
        // always comes back.
        if (U_FAILURE(status)) return a.Compare(b);
        return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
    }
    std::unique_ptr<icu::Collator> tertiary_;
    std::unique_ptr<icu::Collator> secondary_;
};

}  // namespace

W_LanguageSettings::W_LanguageSettings() = default;
W_LanguageSettings::~W_LanguageSettings() = default;

bool W_LanguageSettings::SetLanguage(const W_LStringW& tag) {
    // Dropped first, so a refused tag leaves no comparator of the previous language. Pointers
    // obtained earlier from GetComparator end here, while the refused tag stays readable through
    // GetLanguage.
    comparator_.reset();
    language_ = tag;
    if (tag.IsEmpty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.ToUtf8(), status);
    if (U_FAILURE(status) || locale.isBogus()) return false;
    std::unique_ptr<icu::Collator> tertiary(icu::Collator::createInstance(locale, status));
    std::unique_ptr<icu::Collator> secondary(icu::Collator::createInstance(locale, status));
    // ICU functions do nothing once `status` holds an error, so one check covers both creations.
    if (U_FAILURE(status) || !tertiary || !secondary) return false;
    // Secondary strength ignores case but keeps accents: "e" equals "E" and differs from "é". The
    // other collator stays at its default strength.
    secondary->setStrength(icu::Collator::SECONDARY);
    comparator_ = std::make_unique<W_CollatorComparator>(std::move(tertiary), std::move(secondary));
    return true;
}

W_LanguageSettings& WGetLanguageSettings() {
    static W_LanguageSettings settings;
    return settings;
}
