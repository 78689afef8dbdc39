// W_V6Settings: names of the temporary exchange files and of the files in the STD folder, and the
// price-finding tables of a material with their display texts.
#include <vector>

#include "settings/W6erSettings.h"
#include "settings/WFileNameCheck.h"
#include "settings/WPrfiRecords.h"
#include "waf/WSettings.h"
#include "wpc/WTaviApplication.h"
#include "wrl/WArchive.h"
#include "wui/WResource.h"

namespace {

// The temporary calculation files: getter, extension, and whether the extension goes without "_U".
#define W_V6_TEMP_FILES(X) \
    X(ERR, ".err", false)  \
    X(FAC, ".fac", true)   \
    X(FIT, ".fit", false)  \
    X(FIX, ".fix", false)  \
    X(GMB, ".gmb", false)  \
    X(GMK, ".gmk", false)  \
    X(GMX, ".gmx", false)  \
    X(KBA, ".kba", false)  \
    X(KBB, ".kbb", false)  \
    X(KBE, ".kbe", false)  \
    X(KBI, ".kbi", false)  \
    X(KKI, ".kki", true)   \
    X(KKO, ".kko", false)  \
    X(LSA, ".lsa", false)  \
    X(LSB, ".lsb", false)  \
    X(LSD, ".lsd", false)  \
    X(LSE, ".lse", false)  \
    X(LSG, ".lsg", false)  \
    X(LSM, ".lsm", false)  \
    X(LSP, ".lsp", false)  \
    X(LSR, ".lsr", false)  \
    X(LSS, ".lss", false)  \
    X(LZW, ".lzw", false)  \
    X(MMI, ".mmi", true)   \
    X(MPL, ".mpl", false)  \
    X(ONA, ".ona", false)  \
    X(ONB, ".onb", false)  \
    X(PAB, ".pab", false)  \
    X(PLZ, ".plz", false)  \
    X(POS, ".pos", false)  \
    X(QUS, ".qus", false)  \
    X(SK1, ".sk1", false)  \
    X(SKO, ".sko", false)  \
    X(SUM, ".sum", false)  \
    X(UMR, ".umr", false)  \
    X(WIE, ".wie", false)  \
    X(ZEI, ".zei", false)

using TempGetter = W_FileName (W_V6Settings::*)() const;

// Files a production run leaves (every temporary calculation file but FIX), in the order they are listed.
const std::vector<TempGetter> kFertigungFiles = {
    &W_V6Settings::GetTempLSBFileName, &W_V6Settings::GetTempLSDFileName, &W_V6Settings::GetTempLSEFileName,
    &W_V6Settings::GetTempLSGFileName, &W_V6Settings::GetTempWIEFileName, &W_V6Settings::GetTempLSMFileName,
    &W_V6Settings::GetTempLSPFileName, &W_V6Settings::GetTempLSRFileName, &W_V6Settings::GetTempLSSFileName,
    &W_V6Settings::GetTempLZWFileName, &W_V6Settings::GetTempMPLFileName, &W_V6Settings::GetTempONBFileName,
    &W_V6Settings::GetTempPOSFileName, &W_V6Settings::GetTempSKOFileName, &W_V6Settings::GetTempSUMFileName,
    &W_V6Settings::GetTempZEIFileName, &W_V6Settings::GetTempGMKFileName, &W_V6Settings::GetTempPLZFileName,
    &W_V6Settings::GetTempERRFileName, &W_V6Settings::GetTempLSAFileName, &W_V6Settings::GetTempONAFileName,
    &W_V6Settings::GetTempSK1FileName, &W_V6Settings::GetTempQUSFileName, &W_V6Settings::GetTempKBIFileName,
    &W_V6Settings::GetTempKBEFileName, &W_V6Settings::GetTempKBAFileName, &W_V6Settings::GetTempKBBFileName,
    &W_V6Settings::GetTempKKIFileName, &W_V6Settings::GetTempKKOFileName, &W_V6Settings::GetTempFACFileName,
    &W_V6Settings::GetTempPABFileName, &W_V6Settings::GetTempGMXFileName, &W_V6Settings::GetTempGMBFileName,
    &W_V6Settings::GetTempMMIFileName, &W_V6Settings::GetTempFITFileName, &W_V6Settings::GetTempUMRFileName,
};

// Files a calculation leaves; the evaluators delete them before they start.
const std::vector<TempGetter> kKalkFiles = {
    &W_V6Settings::GetTempLSBFileName, &W_V6Settings::GetTempLSDFileName, &W_V6Settings::GetTempLSEFileName,
    &W_V6Settings::GetTempLSGFileName, &W_V6Settings::GetTempWIEFileName, &W_V6Settings::GetTempLSMFileName,
    &W_V6Settings::GetTempLSPFileName, &W_V6Settings::GetTempLSRFileName, &W_V6Settings::GetTempLZWFileName,
    &W_V6Settings::GetTempMPLFileName, &W_V6Settings::GetTempONBFileName, &W_V6Settings::GetTempPOSFileName,
    &W_V6Settings::GetTempSKOFileName, &W_V6Settings::GetTempSUMFileName, &W_V6Settings::GetTempZEIFileName,
    &W_V6Settings::GetTempGMKFileName, &W_V6Settings::GetTempPABFileName, &W_V6Settings::GetTempGMXFileName,
    &W_V6Settings::GetTempGMBFileName, &W_V6Settings::GetTempMMIFileName, &W_V6Settings::GetTempFITFileName,
    &W_V6Settings::GetTempUMRFileName,
};

// Price-finding table files: "HAND" + key + ".dat_u"; the database lists them as "BTR_HAND" + key + ".DAT_U".
const W_LStringW kTablePrefix = "BTR_HAND";
// The same suffix serves the LIKE pattern and the exact EndsWith test. It is in capitals because
// the database lists names that way, while PrfiTableFileName builds the disk name with ".dat_u".
const W_LStringW kTableSuffix = ".DAT_U";

// The key already begins with the material letter, so "H01" gives "HANDH01.dat_u", which the
// database lists as "BTR_HANDH01.DAT_U". Nothing is checked here; callers pass the result through
// WCheckFileNameComponent, directly or by way of GetStdFileName.
W_LStringW PrfiTableFileName(const W_LStringW& key) {
    return W_LStringW("HAND") + key + ".dat_u";
}

// Key layout of the price-finding tables: roller-shutter tables ("R...") have 300-byte records with a key of
// 30 characters and the display text right after it; the others are W_PrfiRecord with the text in Formel.
struct PrfiTableLayout {
    // Counted in characters of two bytes each, so the key buffer and the index take twice this
    // number.
    size_t keyWidth;
    // Counted in bytes; it sizes the read buffer.
    size_t recordSize;
    W_PrfiField text;
};
// The text starts at byte 60 and runs for 30 characters, so it ends at byte 120 of the record.
constexpr PrfiTableLayout kRolladenLayout{W_RolladenSystemGrundpreisRecord::kSchluessel.width,
                                          W_RolladenSystemGrundpreisRecord::kSize, W_PrfiField{60, 30}};
constexpr PrfiTableLayout kPrfiLayout{W_PrfiRecord::kSchluessel.width, W_PrfiRecord::kSize,
                                      W_PrfiRecord::kFormel};
// Ties the literal 60 above to the key width: 30 characters of two bytes. Widening the key without
// moving the text stops the build instead of returning part of the key as text.
static_assert(kRolladenLayout.text.offset == kRolladenLayout.keyWidth * 2);

}  // namespace

// Turns one row of the list into one member function: the FAC row becomes GetTempFACFileName,
// which passes ".fac" and true.
#define W_V6_DEFINE_TEMP_GETTER(Tag, Extension, NoSuffix)        \
    W_FileName W_V6Settings::GetTemp##Tag##FileName() const {    \
        return GetTempFileNameForExtension(Extension, NoSuffix); \
    }
// Each row needs a matching declaration in the class. A new file also has to be entered by hand in
// kFertigungFiles or kKalkFiles if a run leaves it, since those tables are not built from this
// list.
W_V6_TEMP_FILES(W_V6_DEFINE_TEMP_GETTER)
#undef W_V6_DEFINE_TEMP_GETTER

W_FileName W_V6Settings::GetTempFileNameForExtension(const W_LStringW& extension, bool noSuffix) const {
    // The name is fetched on each call, so the result follows the current document and must not be
    // kept across a change of document.
    W_LStringW beleg = GetBelegName();
    if (!WCheckFileNameComponent(beleg, "W_V6Settings - document name of a temporary file"))
        return W_FileName();
    // For a document "4711", ".lsb" gives "4711.lsb_U", while ".fac" with noSuffix set stays
    // "4711.fac".
    W_LStringW name = extension;
    if (!noSuffix) name += "_U";
    W_FileName file(beleg + name, false);
    file.ChangeDir(GetKalkTempFilePathForDos());
    return file;
}

bool W_V6Settings::GetTempFileNames(W_FileNameList& list, bool fertigung) const {
    // Cleared before the check, so a failure cannot leave the names of an earlier document in the
    // list.
    list.RemoveAll();
    // Checked once up front: otherwise each getter would fail on its own, adding an empty name and
    // a report per file.
    if (!WCheckFileNameComponent(GetBelegName(), "W_V6Settings - document name of the temporary files"))
        return false;
    // Each table entry is a pointer to a member function, called on this object; the list keeps
    // the order of the table.
    for (TempGetter getter : fertigung ? kFertigungFiles : kKalkFiles)
        list.AddTail((this->*getter)());
    return true;
}

bool W_V6Settings::GetTempFertigungFileNames(W_FileNameList& list) const {
    return GetTempFileNames(list, true);
}

bool W_V6Settings::GetTempKalkFileNames(W_FileNameList& list) const {
    return GetTempFileNames(list, false);
}

// Takes the folder from tempPath itself, not from the "ang" subfolder of the calculation files.
// The name depends on the user alone, so a user's next file of the same kind has the same name
// whatever the document.
W_FileName W_V6Settings::GetUserTempFileName(const W_LStringW& extension) const {
    W_LStringW user = WGetSettings().GetUser().GetShortName();
    if (!WCheckFileNameComponent(user, "W_V6Settings - user short name of a temporary file"))
        return W_FileName();
    W_FileName file = tempPath;
    file.ChangeName(user);
    file.ChangeExtension(extension);
    return file;
}

W_FileName W_V6Settings::GetPreviewFileName() const {
    return GetUserTempFileName("vsb");
}
W_FileName W_V6Settings::GetJSHFileName() const {
    return GetUserTempFileName(".jsh_u");
}
W_FileName W_V6Settings::GetPSHFileName() const {
    return GetUserTempFileName(".psh_u");
}
W_FileName W_V6Settings::GetRSHFileName() const {
    return GetUserTempFileName(".rsh_u");
}

// Common end of the STD file getters. The complete name, extension included, is checked before the
// folder is added, so a key that arrives from outside cannot lead out of the folder.
W_FileName W_V6Settings::GetStdFileName(const W_LStringW& fileName) const {
    if (!WCheckFileNameComponent(fileName, "W_V6Settings - file in the STD folder")) return W_FileName();
    W_FileName file(fileName, false);
    file.ChangeDir(GetStdPath().GetFileName());
    return file;
}

W_FileName W_V6Settings::GetDruFremdFileName() const {
    return GetStdFileName("Drufremd.ini_u");
}
W_FileName W_V6Settings::GetLosbildungEinstellungFileName() const {
    return GetStdFileName("Losbil01.int_u");
}
W_FileName W_V6Settings::GetVorgabeZeitenKatalogFileName() const {
    return GetStdFileName("StdVZKat.btr_u");
}
W_FileName W_V6Settings::GetVorgabeZeitenTabelleFileName() const {
    return GetStdFileName("StdVZTab.btr_u");
}

W_FileName W_V6Settings::GetMatpreisListeFileName(const W_LStringW& name) const {
    // The list name alone must be a safe name: an empty one would name the hidden file ".pls_u".
    if (!WCheckFileNameComponent(name, "W_V6Settings - material price list")) return W_FileName();
    return GetStdFileName(name + ".pls_u");
}

// The key is taken by non-const reference but is left unchanged; GetPreisfindungsVwText relies on
// this when it opens the file before changing the key to capitals.
W_FileName W_V6Settings::GetPreisfindungsVWFileName(W_LStringW& key) const {
    return GetStdFileName(PrfiTableFileName(key));
}

W_FileName W_V6Settings::GetRolladenPreisfindungsVWFileName(W_LStringW& key) const {
    return GetStdFileName(PrfiTableFileName(key));
}

W_FileName W_V6Settings::GetPreisfindungDrucktextFileName(W_LStringW& key) const {
    return GetStdFileName(W_LStringW("HANDD") + key + ".dat_u");
}

// Runs from the member's initialiser while the settings object is still being built, so it is
// static and touches no other member.
std::unique_ptr<W_KeyValue_Map<W_LStringW, W_LStringW>> W_V6Settings::NewPrfiFaktorKeyListe() {
    auto map = std::make_unique<W_KeyValue_Map<W_LStringW, W_LStringW>>();
    if (map) map->InitHashTable(10, false);  // null when the runtime heap fails; Setup then fails
    return map;
}

// False means an unknown material only. A missing database, or "*" with another entry type, gives
// true with empty lists, so callers must look at the lists as well.
bool W_V6Settings::GetPreisfindungsDateien(W_LStringW& material, const W_LStringW& entryType,
                                           W_String_Array& files, W_String_Array& texts) {
    files.clear();
    texts.clear();
    material.Trim();

    // The letter selects the table family and becomes the first character of each key.
    char16_t letter = 0;
    bool withAlu = false;
    if (material.EqualsNoCase("holz")) {
        letter = u'H';
    } else if (material.EqualsNoCase("kunststoff")) {
        letter = u'K';
    } else if (material.EqualsNoCase("holzalu")) {
        letter = u'H';
        // Wood-aluminium has no letter of its own: the H tables are listed first, then the A
        // tables.
        withAlu = true;
    } else if (material.EqualsNoCase("alu")) {
        letter = u'A';
    } else if (material.EqualsNoCase("aluplus")) {
        letter = u'P';
    } else if (material == u"*") {
        // The entry type counts only for the material "*"; for a named material it is ignored.
        if (entryType.EqualsNoCase("hxentrytyp_rolladen")) {
            letter = u'R';
        } else if (entryType.EqualsNoCase("hxentrytyp_fliegengitter")) {
            // This entry is a resource text, not a table key. The empty string beside it keeps
            // both lists the same length.
            files.push_back(WGetResource().GetText("HXCTRL_PRFI_PREISFINDUNG_FLIEGENGITTER"));
            texts.push_back(W_LStringW());
            return true;
        } else if (entryType.EqualsNoCase("hxentrytyp_jalousie")) {
            files.push_back(WGetResource().GetText("HXCTRL_PRFI_PREISFINDUNG_JALOUSIE"));
            texts.push_back(W_LStringW());
            return true;
        } else {
            return true;
        }
    } else {
        return false;
    }

    W_SQLDatabase* database = WGetTaviApplication().GetDatabase();
    if (!database) return true;
    AddPreisfindungsDateien(*database, letter, files, texts);
    if (withAlu) AddPreisfindungsDateien(*database, u'A', files, texts);
    return true;
}

// Appends to both lists without clearing them, so it can run once per letter. Names are sorted
// within a letter, not across letters.
void W_V6Settings::AddPreisfindungsDateien(W_SQLDatabase& database, char16_t letter, W_String_Array& files,
                                           W_String_Array& texts) {
    const W_LStringW prefix = kTablePrefix + letter;
    // Built from constants and the letter only.
    const W_LStringW sql = W_LStringW("SELECT NAME FROM SYSOBJECTS WHERE TYPE='U' AND NAME  LIKE('%") +
                           prefix + "%" + kTableSuffix + "%')" + " ORDER BY NAME ASC";
    std::unique_ptr<W_DynamicDataObjectSequence> rows = database.Query(sql, 0);
    // A failed query adds nothing and is not passed on to the caller.
    if (!rows) return;
    for (int i = 0; i < rows->GetAnzahl(); ++i) {
        const W_DynamicDataObject* row = rows->GetElement(i);
        const W_DataValue* value = row ? row->GetValueList().GetAt("NAME") : nullptr;
        if (!value || value->IsNull()) continue;
        // LIKE matches more than the table names (any case, "_" any character, text around them): only a
        // name of exactly prefix + rest + suffix is a table of this letter.
        const W_LStringW name = value->GetText();
        // For "BTR_HANDH01.DAT_U" this is 17 - 9 - 6 = 2, the length of "01". Zero is accepted and
        // gives a key made of the letter alone.
        const int restLength = name.GetLength() - prefix.GetLength() - kTableSuffix.GetLength();
        if (restLength < 0 || !name.StartsWith(prefix) || !name.EndsWith(kTableSuffix)) continue;
        // The letter belongs to the prefix that was cut off, so it is put back: "H" + "01" is
        // "H01".
        W_LStringW key = W_LStringW(1, letter) + name.Mid(prefix.GetLength(), restLength);
        // Must come before the first push_back, so that a rejected name is missing from both lists
        // and the indexes still match.
        if (!WCheckFileNameComponent(PrfiTableFileName(key),
                                     "W_V6Settings - price-finding table from the database"))
            continue;
        files.push_back(key);
        W_LStringW text;
        // The lookup changes its key to capitals; a copy keeps the spelling in the files list as
        // the database gave it.
        W_LStringW lookup = key;
        // A table whose text cannot be read stays listed, with an empty text.
        texts.push_back(GetPreisfindungsVwText(lookup, text) ? text : W_LStringW());
    }
}

bool W_V6Settings::GetPreisfindungsVwText(W_LStringW& key, W_LStringW& text) {
    const W_LStringW original = key;
    W_FileName file = GetPreisfindungsVWFileName(key);
    if (file.IsEmpty()) return false;
    W_Error openError;
    const W_BtrieveStatus opened = btrieveFile.Open(file, 0, openError);
    if (opened != W_BTR_OK) {
        // A table without a file has no text; one whose file is there but cannot be read is a failure.
        if (opened != W_BTR_FILE_NOT_FOUND) {
            openError.AddHeadDetailError("W_V6Settings::GetPreisfindungsVwText - table cannot be read", 0);
            WGetActiveErrorHandler().ReportError(openError);
        }
        return false;
    }

    key.MakeUpper();
    const PrfiTableLayout& layout = key.StartsWith(u"R") ? kRolladenLayout : kPrfiLayout;
    W_BtrieveIndex index(0, static_cast<int>(layout.keyWidth * 2));
    index.ResetKeyBuffer();
    for (size_t i = 0; i < layout.keyWidth; ++i) {
        char16_t ch =
            i < static_cast<size_t>(original.GetLength()) ? original.GetAt(static_cast<int>(i)) : u' ';
        W_LE::PutU16(index.GetKeyBuffer() + 2 * i, ch);
    }
    std::vector<uint8_t> record(layout.recordSize, 0);
    uint32_t length = static_cast<uint32_t>(record.size());
    W_Error readError;
    W_BtrieveStatus status = btrieveFile.GetEqual(index, record.data(), length, readError);
    if (status == W_BTR_OK) {
        text = WPrfiFieldText(record, layout.text);
    } else if (status == W_BTR_KEY_NOT_FOUND) {
        text.Empty();
    } else {
        // A damaged or foreign table is a failure, not a table without text.
        readError.AddHeadDetailError("W_V6Settings::GetPreisfindungsVwText - table cannot be read", 0);
        WGetActiveErrorHandler().ReportError(readError);
        btrieveFile.Close();
        return false;
    }
    text.Trim();
    return btrieveFile.Close() == W_BTR_OK;
}
