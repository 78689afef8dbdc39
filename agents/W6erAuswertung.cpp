/*
 * Builds the evaluation object that fits a requested kind, fills it from an exchange item, writes
 * it back and duplicates it. Create6erAuswertung picks the class and stamps the shared fields;
 * SetAuswertungsDaten then reads the reference object id through the base before the kind's own
 * values. Copies run through CreateCopy, which makes a new object of the same class, lets
 * CopyBaseDataTo transfer the shared state and adds the remaining fields by hand. The list and the
 * per-part object rely on CreateCopy, so a duplicate keeps its concrete class.
 */
#include "agents/W6erAuswertung.h"

namespace {

const char16_t kMissingValue[] = u"WAF_ERR_MISSING_XVALUE";

// The constant false result lets a reader append the error and fail in one return statement.
bool Missing(W_Error& error, const char16_t* key) {
    error.AddTailErrKey(kMissingValue, W_LStringW(key));
    return false;
}

// Null stands both for no item and for an item without a class view; the writers turn either into
// a plain false without appending an error.
W_ExchangeItemClass* WritableClass(W_ExchangeItem* item) {
    return item ? item->GetExchangeItemClass() : nullptr;
}

// Reports a copy of base data into an object of another class.
bool IllegalTarget(const W_LStringW& sourceClass) {
    // CopyBaseDataTo has no error parameter, so a class mismatch goes to the active error handler
    // and the caller sees just false.
    W_Error error;
    error.AddTailDetailError(sourceClass + u" CopyBaseDataTo: illegal data type", 0);
    WGetActiveErrorHandler().ReportError(error);
    return false;
}

}  // namespace

// --- W_6erAuswertung ------------------------------------------------------------------------------------

std::unique_ptr<W_6erAuswertung> W_6erAuswertung::Create6erAuswertung(const W_TechnikAuswertArt& art,
                                                                      AT_AuswertungsObjekttyp typ,
                                                                      const W_LStringW& modulClass,
                                                                      bool materialUndZeiten) {
    std::unique_ptr<W_6erAuswertung> created;
    // The order of the tests decides: the flag beats the platform's kind, so a trade kind with
    // materialUndZeiten set still becomes a material-and-times evaluation. Whatever matches none
    // of the tests ends as price finding with the version taken from the kind.
    if (art.IsMatUndZeitenAuswertung() || materialUndZeiten)
        created.reset(new W_6erMaterialUndZeitenAuswertung(true));
    else if (art.IsHandelsKalkulation() || art.IsHandelsKalkulationMitLp())
        created.reset(new W_6erHandelskalkulationsAuswertung());
    else if (art.IsPreisAusPreistabellenAuswertung())
        created.reset(new W_6erPreisAusPreistabellenAuswertung());
    else
        created.reset(new W_6erPreisFindungsAuswertung(art.GetPreisFindungsVersion()));
    if (!created) return nullptr;
    // The reference object id is not set here; it arrives later with SetAuswertungsDaten.
    created->art_ = art;
    created->modulClass_ = modulClass;
    created->objektTyp_ = typ;
    return created;
}

bool W_6erAuswertung::CopyBaseDataTo(W_6erAuswertung* target) const {
    if (!target) return false;
    target->refObjId_ = refObjId_;
    target->art_ = art_;
    target->objektTyp_ = objektTyp_;
    target->modulClass_ = modulClass_;
    return true;
}

const W_ExchangeItemClass* W_6erAuswertung::ClassOf(const W_ExchangeItem* item, W_Error& error) const {
    const W_ExchangeItemClass* cls = item ? item->GetExchangeItemClass() : nullptr;
    // ClassName is virtual, so the message names the concrete kind although the check sits in the
    // base.
    if (!cls) error.AddTailError(ClassName() + u"ExchangeItemClass == NULL", 0);
    return cls;
}

bool W_6erAuswertung::ReadRefObjId(const W_ExchangeItemClass* item, W_Error& error) {
    const W_ExchangeValue* id = W_TypedValue(item, u"id", X_TYPE_ID);
    if (!id) return Missing(error, u"id");
    // Reached after the check for the value, so a failed read keeps the previous id.
    refObjId_ = id->GetWidValue();
    return true;
}

void W_6erAuswertung::WriteAuswertArt(W_ExchangeWriter& writer) const {
    // The child is built on its own and then moved into the writer, which takes part in the result
    // that the callers query with Ok.
    std::unique_ptr<W_ExchangeItemClass> cls(new W_ExchangeItemClass(W_LStringW(u"technikauswertart")));
    if (cls) art_.ToExchangeItem(cls.get(), nullptr);
    writer.Child(u"technikauswertart", std::move(cls));
}

// --- W_6erMaterialUndZeitenAuswertung -------------------------------------------------------------------

bool W_6erMaterialUndZeitenAuswertung::SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) {
    const W_ExchangeItemClass* cls = ClassOf(item, error);
    // The short circuit matters: ClassOf has already appended its error when it answers null, and
    // ReadRefObjId is then not run.
    return cls && ReadRefObjId(cls, error);
}

bool W_6erMaterialUndZeitenAuswertung::WriteAuswertungsDaten(W_ExchangeItem* item, W_Error&) {
    W_ExchangeItemClass* cls = WritableClass(item);
    if (!cls) return false;
    W_ExchangeWriter w(*cls);
    // Just the kind goes out; the material price flag is neither written here nor read by
    // SetAuswertungsDaten.
    WriteAuswertArt(w);
    return w.Ok();
}

bool W_6erMaterialUndZeitenAuswertung::CopyBaseDataTo(W_6erAuswertung* target) const {
    // The cast also accepts a derived target, which the trade calculation needs when it calls this
    // step for its own class. A null target fails quietly, while an object of an unrelated class
    // is reported; in both cases nothing has been copied yet.
    auto* own = dynamic_cast<W_6erMaterialUndZeitenAuswertung*>(target);
    if (!own) return target ? IllegalTarget(ClassName()) : false;
    if (!W_6erAuswertung::CopyBaseDataTo(target)) return false;
    own->withMaterialPreis_ = withMaterialPreis_;
    return true;
}

std::unique_ptr<W_6erAuswertung> W_6erMaterialUndZeitenAuswertung::CreateCopy() const {
    // The false is a placeholder: CopyBaseDataTo overwrites it with the flag of the source.
    std::unique_ptr<W_6erMaterialUndZeitenAuswertung> copy(new W_6erMaterialUndZeitenAuswertung(false));
    if (!copy || !CopyBaseDataTo(copy.get())) return nullptr;
    return copy;
}

// --- W_6erHandelskalkulationsAuswertung -----------------------------------------------------------------

bool W_6erHandelskalkulationsAuswertung::SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) {
    const W_ExchangeItemClass* cls = ClassOf(item, error);
    if (!cls || !ReadRefObjId(cls, error)) return false;
    // Cleared before the optional read, so that filling the object a second time from an item
    // without "iddatengeber" does not keep the earlier supplier.
    datengeber_.SetNull();
    if (const W_ExchangeValue* id = W_TypedValue(cls, u"iddatengeber", X_TYPE_ID))
        datengeber_ = id->GetWidValue();
    return true;
}

bool W_6erHandelskalkulationsAuswertung::WriteAuswertungsDaten(W_ExchangeItem* item, W_Error&) {
    W_ExchangeItemClass* cls = WritableClass(item);
    if (!cls) return false;
    W_ExchangeWriter w(*cls);
    WriteAuswertArt(w);
    // A null supplier is left out altogether, so reading the written item again yields null and
    // not some id.
    if (!datengeber_.IsNull()) w.Id(u"iddatengeber", datengeber_.Get());
    return w.Ok();
}

bool W_6erHandelskalkulationsAuswertung::CopyBaseDataTo(W_6erAuswertung* target) const {
    auto* own = dynamic_cast<W_6erHandelskalkulationsAuswertung*>(target);
    if (!own) return target ? IllegalTarget(ClassName()) : false;
    // Each level copies its own fields after the level below has succeeded, so the supplier is set
    // last, behind the base data and the price flag.
    if (!W_6erMaterialUndZeitenAuswertung::CopyBaseDataTo(target)) return false;
    own->datengeber_ = datengeber_;
    return true;
}

std::unique_ptr<W_6erAuswertung> W_6erHandelskalkulationsAuswertung::CreateCopy() const {
    std::unique_ptr<W_6erHandelskalkulationsAuswertung> copy(new W_6erHandelskalkulationsAuswertung());
    if (!copy || !CopyBaseDataTo(copy.get())) return nullptr;
    return copy;
}

// --- W_6erPreisAusPreistabellenAuswertung ---------------------------------------------------------------

bool W_6erPreisAusPreistabellenAuswertung::SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) {
    const W_ExchangeItemClass* cls = ClassOf(item, error);
    if (!cls || !ReadRefObjId(cls, error)) return false;
    const W_ExchangeValue* kurzBez = W_TypedValue(cls, u"preistabelle", X_TYPE_STRING);
    if (!kurzBez) return Missing(error, u"preistabelle");
    kurzBez_ = kurzBez->GetStringValue();
    const W_ExchangeValue* id = W_TypedValue(cls, u"idpreistabelle", X_TYPE_ID);
    preistabellenId_ = id ? id->GetWidValue() : W_ID();
    const W_ExchangeValue* formel = W_TypedValue(cls, u"preistabellenformel", X_TYPE_STRING);
    // By now the reference object id, the table name and the table id have been replaced, so a
    // false result here can leave new values beside the old formula.
    if (!formel) return Missing(error, u"preistabellenformel");
    formel_ = formel->GetStringValue();
    return true;
}

bool W_6erPreisAusPreistabellenAuswertung::WriteAuswertungsDaten(W_ExchangeItem* item, W_Error&) {
    W_ExchangeItemClass* cls = WritableClass(item);
    if (!cls) return false;
    W_ExchangeWriter w(*cls);
    // Unlike the supplier of the trade calculation, the table id is written without a test, even
    // when it still has its default value.
    w.String(u"preistabelle", kurzBez_).Id(u"idpreistabelle", preistabellenId_);
    w.String(u"preistabellenformel", formel_);
    WriteAuswertArt(w);
    return w.Ok();
}

std::unique_ptr<W_6erAuswertung> W_6erPreisAusPreistabellenAuswertung::CreateCopy() const {
    std::unique_ptr<W_6erPreisAusPreistabellenAuswertung> copy(new W_6erPreisAusPreistabellenAuswertung());
    // This class does not override CopyBaseDataTo, so the call covers just the base fields; a
    // field added to the class needs its own line below.
    if (!copy || !CopyBaseDataTo(copy.get())) return nullptr;
    copy->kurzBez_ = kurzBez_;
    copy->preistabellenId_ = preistabellenId_;
    copy->formel_ = formel_;
    return copy;
}

// --- W_6erPreisFindungsAuswertung -----------------------------------------------------------------------

bool W_6erPreisFindungsAuswertung::SetAuswertungsDaten(const W_ExchangeItem* item, W_Error& error) {
    const W_ExchangeItemClass* cls = ClassOf(item, error);
    if (!cls || !ReadRefObjId(cls, error)) return false;
    const W_ExchangeValue* kurzBez = W_TypedValue(cls, u"preistabelle", X_TYPE_STRING);
    // Here the price table is optional: an absent name becomes an empty string and an absent id a
    // default one, with no error. Resetting them also removes values from an earlier read.
    kurzBez_ = kurzBez ? kurzBez->GetStringValue() : W_LStringW();
    const W_ExchangeValue* id = W_TypedValue(cls, u"idpreistabelle", X_TYPE_ID);
    preistabellenId_ = id ? id->GetWidValue() : W_ID();
    const W_ExchangeValue* datengeber = W_TypedValue(cls, u"iddatengeber", X_TYPE_ID);
    datengeber_ = datengeber ? datengeber->GetWidValue() : W_ID(0);
    return true;
}

bool W_6erPreisFindungsAuswertung::WriteAuswertungsDaten(W_ExchangeItem* item, W_Error&) {
    W_ExchangeItemClass* cls = WritableClass(item);
    if (!cls) return false;
    W_ExchangeWriter w(*cls);
    w.String(u"preistabelle", kurzBez_).Id(u"idpreistabelle", preistabellenId_);
    WriteAuswertArt(w);
    return w.Ok();
}

std::unique_ptr<W_6erAuswertung> W_6erPreisFindungsAuswertung::CreateCopy() const {
    // The version has no setter, so it has to be handed over through the constructor.
    std::unique_ptr<W_6erPreisFindungsAuswertung> copy(new W_6erPreisFindungsAuswertung(version_));
    if (!copy || !CopyBaseDataTo(copy.get())) return nullptr;
    copy->kurzBez_ = kurzBez_;
    copy->preistabellenId_ = preistabellenId_;
    copy->datengeber_ = datengeber_;
    return copy;
}

// --- W_6erAuswertungsListe ------------------------------------------------------------------------------

W_6erAuswertungsListe::W_6erAuswertungsListe() {
    SetMultiTyp(false);
}

// The template's copy would run before this class's element hook exists, so the copy is made here.
W_6erAuswertungsListe::W_6erAuswertungsListe(const W_6erAuswertungsListe& other) : W_PtrArray() {
    SetMultiTyp(false);
    CopyElementsFrom(other);
}

W_6erAuswertungsListe& W_6erAuswertungsListe::operator=(const W_6erAuswertungsListe& other) {
    // In an assignment the object is already complete, so the template's code can reach the
    // element hook of this class, which it could not do during construction.
    W_PtrArray::operator=(other);
    return *this;
}

W_6erAuswertungsListe::~W_6erAuswertungsListe() {
    // Emptying the list here, not in the base destructor, happens while this object still has its
    // own class and overrides.
    RemoveAll();
}

W_6erAuswertung* W_6erAuswertungsListe::pCreateElementCopy(const W_6erAuswertung& element) const {
    // Ownership passes to the caller as a raw pointer; it is null when CreateCopy failed.
    return element.CreateCopy().release();
}

// --- W_6erAuswertungsObj --------------------------------------------------------------------------------

W_6erAuswertungsObj::W_6erAuswertungsObj(const W_6erAuswertungsObj& other) {
    // Empty slots of the source stay null, and so does a slot whose copy could not be made.
    for (int i = 0; i < kPartCount; ++i)
        if (other.parts_[i]) parts_[i] = other.parts_[i]->CreateCopy();
}

W_6erAuswertungsObj& W_6erAuswertungsObj::operator=(const W_6erAuswertungsObj& other) {
    // Without this test each part would be replaced by a copy of itself, and pointers handed out
    // by the getters would dangle.
    if (this == &other) return *this;
    for (int i = 0; i < kPartCount; ++i)
        parts_[i] = other.parts_[i] ? other.parts_[i]->CreateCopy() : nullptr;
    return *this;
}

bool W_6erAuswertungsObj::WritePart(Part part, const char16_t* operation, W_ExchangeItem* item,
                                    W_Error& error) {
    // An empty slot is an error for the caller: the name of the called operation becomes the error
    // text, which tells the five parts apart.
    if (!parts_[part]) {
        error.AddTailError(W_LStringW(operation), 0);
        return false;
    }
    return parts_[part]->WriteAuswertungsDaten(item, error);
}
