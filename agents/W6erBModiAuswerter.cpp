#include "agents/W6erBModiAuswerter.h"

#include <cmath>
#include <iterator>
#include <new>
#include <vector>

#include "agents/W6erBerModus.h"
#include "settings/W6erSettings.h"
#include "wrl/WArchive.h"
#include "wrl/WError.h"

// ---------------------------------------------------------------------------------------------------------
// W_BModiBuffer

const uint8_t* W_BModiBuffer::Take(size_t count) {
    // Comparing with the remainder avoids the overflow that offset_ + count could have. With size
    // 10 and offset 8, a count of 4 exceeds the 2 bytes left and throws before the offset moves.
    // An absent buffer refuses even a count of zero.
    if (!present_ || count > size_ - offset_) throw W_BModiBufferError();
    const uint8_t* bytes = data_ + offset_;
    offset_ += count;
    return bytes;
}

// Looks at an absolute position and leaves the read offset alone, which allows a decision about
// the head before it is skipped.
uint8_t W_BModiBuffer::ByteAt(size_t offset) const {
    if (!present_ || offset >= size_) throw W_BModiBufferError();
    return data_[offset];
}

void W_BModiBuffer::Skip(size_t count) {
    // The pointer is dropped, but the bounds check of Take still applies.
    Take(count);
}

int16_t W_BModiBuffer::ReadInt16() {
    return W_LE::I16(Take(2));
}

uint16_t W_BModiBuffer::ReadUInt16() {
    return W_LE::U16(Take(2));
}

double W_BModiBuffer::ReadFloat() {
    // The records hold four-byte floats; widening them adds no precision, so a stored 0.1 arrives
    // as about 0.1000000015.
    return static_cast<double>(W_LE::F32(Take(4)));
}

// ---------------------------------------------------------------------------------------------------------
// The lists and the building blocks of the preparations

namespace {

// The eight process-wide lists, constructed at load in this order and destroyed in the reverse order.
enum ListIndex {
    kPositions,
    kRollladen,
    kJalousie,
    kFliegengitter,
    kFuellungen,
    kKonstruktionsbezug,
    kAlle,
    kHandel,
    // Sizes gLists, so it must remain the last enumerator.
    kListCount
};
// One set for the whole process: an evaluator that calls Init also discards the values an earlier
// one left here.
W_FormularValueVarList gLists[kListCount];

constexpr double kThreshold = 1e-13;
// Serves twice: as the limit for the record count and as the highest F number that is filled up
// with zeros.
constexpr int kFMaxRecords = 250;
// The step from one record to the next; the reader uses the first 8 bytes, namely number, two
// skipped bytes and value.
constexpr size_t kFRecordSize = 16;
constexpr int kProfileCount = 205;  // the H count, which the K and P preparations require as well

// A value counts when its absolute value exceeds the threshold; a value that is not a number counts.
bool HasValue(double value) {
    // The negated comparison is deliberate in effect: a NaN compares false and therefore counts,
    // which fabs(value) > kThreshold would not give. 1e-14 is dropped, -0.5 counts.
    return !(std::fabs(value) <= kThreshold);
}

// Yields "R7" for the letter R and the number 7.
W_LStringW Plain(char letter, int number) {
    return W_LStringW::Formatted("%c%d", letter, number);
}

// Yields "R007" for the same mode; from 100 upwards both forms coincide, as in "F120".
W_LStringW Padded(char letter, int number) {
    return W_LStringW::Formatted("%c%03d", letter, number);
}

void Set(ListIndex list, const W_LStringW& name, double value) {
    gLists[list].SetValue(name, W_FormularValue(value, W_LStringW()));
}

template <class X>
void AddValue(W_ExchangeItemClass& item, const char16_t* key, const X& value) {
    // A refused value becomes bad_alloc, so a half-filled class never reaches the sequence and the
    // outer handlers end the evaluation.
    if (!item.AddValue(W_LStringW(key), value)) throw std::bad_alloc();
}

// Appends one "bermodus_class" to the sequence.
void AddModeClass(W_ExchangeItemSequence& sequence, bool valid, const W_LStringW& name, double exact,
                  double commercial, const W_ID& unit) {
    std::unique_ptr<W_ExchangeItemClass> mode(new W_ExchangeItemClass(W_LStringW(u"bermodus_class")));
    if (!mode) throw std::bad_alloc();
    // Stored inverted: true marks a mode that the catalogue does not accept.
    AddValue(*mode, u"bermodus_null", X_Bool(!valid));
    AddValue(*mode, u"bermodus_name", X_String(name));
    AddValue(*mode, u"bermodus_wert_exakt", X_Double(exact));
    AddValue(*mode, u"bermodus_wert", X_Double(commercial));
    AddValue(*mode, u"bermodus_einheit", X_Id(unit));
    if (!sequence.AddItem(std::move(mode))) throw std::bad_alloc();
}

// One list write of a kind with one value per mode: the name form and the list.
struct ListWrite {
    bool padded;
    ListIndex list;
};

// An R value is written six times: in both name forms to its own list, to the common list and to
// the trade list.
const ListWrite kRWrites[] = {{true, kRollladen}, {false, kRollladen}, {true, kAlle},
                              {false, kAlle},     {true, kHandel},     {false, kHandel}};
const ListWrite kJWrites[] = {{true, kJalousie},  {true, kAlle},  {true, kHandel},
                              {false, kJalousie}, {false, kAlle}, {false, kHandel}};
const ListWrite kGWrites[] = {{true, kFliegengitter},  {true, kAlle},  {true, kHandel},
                              {false, kFliegengitter}, {false, kAlle}, {false, kHandel}};
// C modes get the plain name alone, and they also go to the position list.
const ListWrite kCWrites[] = {{false, kFuellungen}, {false, kPositions}, {false, kAlle}, {false, kHandel}};
const ListWrite kFWrites[] = {
    {true, kKonstruktionsbezug},  {true, kPositions},  {true, kAlle},  {true, kHandel},
    {false, kKonstruktionsbezug}, {false, kPositions}, {false, kAlle}, {false, kHandel}};

void WriteOneValue(char letter, const ListWrite* writes, size_t count, int number, double value) {
    // Both names are formatted once, then each table entry picks one.
    const W_LStringW plain = Plain(letter, number);
    const W_LStringW padded = Padded(letter, number);
    for (size_t i = 0; i < count; ++i)
        Set(writes[i].list, writes[i].padded ? padded : plain, value);
}

}  // namespace

// Describes a kind whose record holds one float per mode. The mode count must equal the count
// stored in the record, and the two function pointers supply validity and unit for a mode number.
struct W_6erBModiAuswerter::OneValueKind {
    const char16_t* archive;
    char letter;
    int modes;
    bool (*valid)(int);
    W_ID (*unit)(int);
    const ListWrite* writes;
    size_t writeCount;
};

// Needs neither archive name nor count, because these values are read from the main buffers at
// their current position.
struct W_6erBModiAuswerter::TwoValueKind {
    char letter;
    bool (*valid)(int);
    W_ID (*unit)(int);
};

namespace {

// Makes the static functions of a mode class available as constants, so that the kind tables can
// be filled with plain function pointers.
template <class Facade>
constexpr auto kValid = &Facade::IsValidModus;
template <class Facade>
constexpr auto kUnit = &Facade::GetModusEinheit;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// W_6erBModiAuswerter

W_FormularValueVarList& W_6erBModiAuswerter::GetPositionsBerModi() {
    // A reference to the shared list, not a snapshot: the next Init empties what the caller is
    // looking at.
    return gLists[kPositions];
}
W_FormularValueVarList& W_6erBModiAuswerter::GetRollladenBerModi() {
    return gLists[kRollladen];
}
W_FormularValueVarList& W_6erBModiAuswerter::GetJalousieBerModi() {
    return gLists[kJalousie];
}
W_FormularValueVarList& W_6erBModiAuswerter::GetFliegengitterBerModi() {
    return gLists[kFliegengitter];
}
W_FormularValueVarList& W_6erBModiAuswerter::GetFuellungenBerModi() {
    return gLists[kFuellungen];
}
W_FormularValueVarList& W_6erBModiAuswerter::GetKonstruktionsbezugBerModi() {
    return gLists[kKonstruktionsbezug];
}
W_FormularValueVarList& W_6erBModiAuswerter::GetAlleBerechnungsModi() {
    return gLists[kAlle];
}
W_FormularValueVarList& W_6erBModiAuswerter::GetBModiHandel() {
    return gLists[kHandel];
}

std::unique_ptr<W_6erBModiAuswerter> W_6erBModiAuswerter::CreateAuswerterForFertigung(
    const W_LStringW& material) {
    for (const char16_t* known : {u"holz", u"holzalu", u"alu", u"kunststoff", u"aluplus"}) {
        if (material.CompareNoCase(W_LStringW(known)) != 0) continue;
        std::unique_ptr<W_6erBModiAuswerter> made(new W_6erAllgBModiAuswerter(material));
        // The host cannot tell a refused heap from an unknown material by the null answer alone.
        if (!made)
            WReportNoMemory(W_LStringW(u"W_6erBModiAuswerter"),
                            W_LStringW(u"the evaluator of the material \"") + material + u"\"");
        return made;
    }
    return nullptr;
}

std::unique_ptr<W_6erTechnikDatenAuswerter> W_6erBModiAuswerter::CreateAuswerter(const W_LStringW& material) {
    return CreateAuswerterForFertigung(material);
}

bool W_6erBModiAuswerter::DoWork() {
    // Init has to come first, or values and zero fills of the previous position would mix with the
    // new ones. A missing result item makes the next step fail.
    Init();
    return BereiteBerModiAuf(GetResult());
}

bool W_6erBModiAuswerter::Init() {
    for (W_FormularValueVarList& list : gLists)
        list.RemoveAll();
    // The zero fills went with the lists: the next evaluation writes them again.
    otherKindsZerosDone_ = false;
    rollladenZerosDone_ = false;
    complementaryZerosDone_ = false;
    return true;
}

size_t W_6erBModiAuswerter::HeadLength() {
    return W_V6Settings::Instance().IsTecUnicode() ? 24 : 12;
}

// Its callers here sit in catch blocks and pass their own line, so the report tells which step
// broke off.
void W_6erBModiAuswerter::ReportInvalidBuffer(int line) {
    W_Error error;
    error.SetSammelModus(true);
    WRL_ReportUncaughtException(error, W_LStringW(u"..."), W_LStringW(u"W6erBModiAuswerter"), line);
    error.AddTailDetailError(W_LStringW(u"invalid buffer: calc"), 0);
    WGetActiveErrorHandler().ReportError(error);
}

W_BModiBuffer W_6erBModiAuswerter::GetArchiveBuffer(const W_LStringW& kind) const {
    W_RefBasis_SC<W_Archive> archive = GetTechnikDaten().GetArchive(kind + W_LStringW(u"|1|1"));
    // An absent archive gives a null buffer, which callers test with IsNull before reading.
    if (archive.IsNull()) return W_BModiBuffer();
    archive->Reset();
    return W_BModiBuffer(archive->pBuffer(), archive->Bufsize());
}

bool W_6erBModiAuswerter::SetPositionBModiAllgemeinBuffer(W_BModiBuffer& pb, W_BModiBuffer& kb) const {
    try {
        const bool unicode = W_V6Settings::Instance().IsTecUnicode();
        // The Unicode setting alone does not select the longer head: the second byte of kb must be
        // zero too. ByteAt runs just in the Unicode case and throws when kb has fewer than two
        // bytes.
        const size_t kbHead = unicode && kb.ByteAt(1) == 0 ? 32 : 20;
        // Both skips are tried on copies, so the buffers advance together or not at all. If kb
        // holds 10 bytes, its skip throws and pb still stands at its start.
        W_BModiBuffer movedPb = pb;
        W_BModiBuffer movedKb = kb;
        movedPb.Skip(unicode ? 24 : 12);
        movedKb.Skip(kbHead);
        pb = movedPb;
        kb = movedKb;
        return true;
    } catch (...) {
        ReportInvalidBuffer(__LINE__);
        return false;
    }
}

std::unique_ptr<W_ExchangeItemSequence> W_6erBModiAuswerter::BereiteBModiAllgemeinAuf(
    W_BModiBuffer& pb, W_BModiBuffer& kb, W_ExchangeItemClass* result) {
    pb = GetArchiveBuffer(W_LStringW(u"PB"));
    kb = GetArchiveBuffer(W_LStringW(u"Kb"));
    // Both main buffers and a result item are required; a missing one ends the evaluation without
    // a report.
    if (pb.IsNull() || kb.IsNull() || !result) return nullptr;
    W_BModiBuffer rb, jb, gb, cb, fm;  // none: each preparation takes its record from the data
    return BereiteBerechnungsModiAllgemeinAuf(pb, kb, rb, jb, gb, cb, fm, result);
}

std::unique_ptr<W_ExchangeItemSequence> W_6erBModiAuswerter::BereiteBerechnungsModiAllgemeinAuf(
    W_BModiBuffer& pb, W_BModiBuffer& kb, W_BModiBuffer& rb, W_BModiBuffer& jb, W_BModiBuffer& gb,
    W_BModiBuffer& cb, W_BModiBuffer& fm, W_ExchangeItemClass* /*result*/) {
    // Moves both buffers behind their heads; the B step later expects pb to stand exactly at its
    // count.
    if (!SetPositionBModiAllgemeinBuffer(pb, kb)) return nullptr;
    try {
        std::unique_ptr<W_ExchangeItemSequence> sequence(new W_ExchangeItemSequence(W_LStringW(u"bermodi")));
        if (!sequence) throw std::bad_alloc();
        // A missing or mismatching record of these kinds leaves the rest of the evaluation untouched.
        BereiteBModiRolladenAuf(*sequence, rb);
        BereiteBModiJalousieAuf(*sequence, jb);
        BereiteBModiFliegengitterAuf(*sequence, gb);
        BereiteBModiFuellungenAuf(*sequence, cb);
        BereiteBModiKonstruktionsbezugAuf(*sequence, fm);
        // Reads the first block of the main buffers and leaves them at the H block. A wrong count
        // here does end the evaluation, unlike the results ignored above.
        if (!BereiteBModiPositionAuf(pb, kb, *sequence)) return nullptr;
        return sequence;
    } catch (...) {
        // An R, J, G or C record that ends too early throws as far as this handler and stops
        // everything; the F step handles that case itself.
        ReportInvalidBuffer(__LINE__);
        return nullptr;
    }
}

std::unique_ptr<W_ExchangeValue> W_6erBModiAuswerter::GetBModiSequenceToTransfer(
    const W_ExchangeItemSequence* sequence) const {
    if (!sequence) return nullptr;
    W_Archive* archive = new W_Archive(sequence->ArchiveSize());
    if (!archive) return nullptr;
    // The reference holder takes the archive before it is filled, so an exception in
    // StoreToArchive does not leak it.
    W_RefBasis_SC<W_Archive> bytes(archive);
    sequence->StoreToArchive(*archive);
    archive->Reset();
    return std::unique_ptr<W_ExchangeValue>(new W_ExchangeValue(W_LStringW(u"bermodibin"), X_Blob(bytes)));
}

// ---- one value per mode ---------------------------------------------------------------------------------

bool W_6erBModiAuswerter::PrepareOneValueKind(const OneValueKind& kind, W_ExchangeItemSequence& sequence,
                                              const W_BModiBuffer& given) {
    // Works on a copy, so the offset of a buffer passed in does not change. Such a buffer must
    // still include its head, which is skipped below.
    W_BModiBuffer record = given.IsNull() ? GetArchiveBuffer(W_LStringW(kind.archive)) : given;
    if (record.IsNull()) return false;
    record.Skip(HeadLength());
    // Checked before any output: a record with another count leaves sequence and lists as they
    // were.
    if (record.ReadInt16() != kind.modes) return false;
    for (int i = 1; i <= kind.modes; ++i) {
        const double value = record.ReadFloat();
        const bool valid = kind.valid(i);
        // Sequence and lists follow different rules. A value above the threshold enters the
        // sequence even for an invalid mode, which is then flagged; the lists take each valid
        // mode, even at zero. A valid R5 of 0.0 is therefore set in the lists but absent from the
        // sequence.
        if (HasValue(value)) AddModeClass(sequence, valid, Plain(kind.letter, i), value, value, kind.unit(i));
        if (valid) WriteOneValue(kind.letter, kind.writes, kind.writeCount, i, value);
    }
    return true;
}

bool W_6erBModiAuswerter::BereiteBModiRolladenAuf(W_ExchangeItemSequence& sequence, const W_BModiBuffer& rb) {
    static const OneValueKind kind{
        u"RB", 'R', 37, kValid<W_6erRBerModus>, kUnit<W_6erRBerModus>, kRWrites, std::size(kRWrites)};
    if (!PrepareOneValueKind(kind, sequence, rb)) return false;
    // Happens after a usable R record only; the flag saves repeating several hundred writes until
    // Init clears the lists.
    if (!rollladenZerosDone_) {
        FillRollladenZeros();
        rollladenZerosDone_ = true;
    }
    return true;
}

bool W_6erBModiAuswerter::BereiteBModiJalousieAuf(W_ExchangeItemSequence& sequence, const W_BModiBuffer& jb) {
    static const OneValueKind kind{
        u"JB", 'J', 25, kValid<W_6erJBerModus>, kUnit<W_6erJBerModus>, kJWrites, std::size(kJWrites)};
    return PrepareOneValueKind(kind, sequence, jb);
}

bool W_6erBModiAuswerter::BereiteBModiFliegengitterAuf(W_ExchangeItemSequence& sequence,
                                                       const W_BModiBuffer& gb) {
    static const OneValueKind kind{
        u"GB", 'G', 25, kValid<W_6erGBerModus>, kUnit<W_6erGBerModus>, kGWrites, std::size(kGWrites)};
    return PrepareOneValueKind(kind, sequence, gb);
}

bool W_6erBModiAuswerter::BereiteBModiFuellungenAuf(W_ExchangeItemSequence& sequence,
                                                    const W_BModiBuffer& cb) {
    static const OneValueKind kind{
        u"CB", 'C', 45, kValid<W_6erCBerModus>, kUnit<W_6erCBerModus>, kCWrites, std::size(kCWrites)};
    return PrepareOneValueKind(kind, sequence, cb);
}

bool W_6erBModiAuswerter::BereiteBModiKonstruktionsbezugAuf(W_ExchangeItemSequence& sequence,
                                                            const W_BModiBuffer& fm) {
    // F differs from the other kinds: its record names the modes it contains as pairs of number
    // and value, in any order, instead of holding a fixed row of floats.
    W_BModiBuffer record = fm.IsNull() ? GetArchiveBuffer(W_LStringW(u"FM")) : fm;
    if (record.IsNull()) return false;
    try {
        record.Skip(HeadLength());
        const int count = record.ReadInt16();
        // A negative count is a damaged record, not an empty one.
        if (count < 0 || count > kFMaxRecords) return false;
        // One element more than the limit, so that the mode number itself is the index; element 0
        // stays unused.
        std::vector<bool> seen(kFMaxRecords + 1, false);
        for (int r = 0; r < count; ++r) {
            // A second view on the current record: item reads its fields while record steps on by
            // the full size, whatever number of bytes is read from it.
            W_BModiBuffer item(record.GetData() + record.GetOffset(), record.Remaining());
            record.Skip(kFRecordSize);  // the whole 16-byte record must be there
            const int number = item.ReadInt16();
            item.Skip(2);
            const double value = item.ReadFloat();
            // The range test guards the index alone; a number outside 1 to 250 still goes through
            // the steps below.
            if (number >= 1 && number <= kFMaxRecords) seen[static_cast<size_t>(number)] = true;
            const bool valid = W_6erFBerModus::IsValidModus(number);
            if (HasValue(value))
                AddModeClass(sequence, valid, Plain('F', number), value, value,
                             W_6erFBerModus::GetModusEinheit(number));
            if (valid) WriteOneValue('F', kFWrites, std::size(kFWrites), number, value);
        }
        // An empty record fills nothing. With records for F1, F2 and F9, the remaining 247 numbers
        // get a zero.
        if (count != 0) {
            for (int i = 1; i <= kFMaxRecords; ++i) {
                if (seen[static_cast<size_t>(i)]) continue;
                const bool valid = W_6erFBerModus::IsValidModus(i);
                // Added without a threshold test, so a mode without a record appears in the
                // sequence with zero, whereas a recorded zero does not.
                AddModeClass(sequence, valid, Plain('F', i), 0.0, 0.0, W_ID());
                if (valid) WriteOneValue('F', kFWrites, std::size(kFWrites), i, 0.0);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        throw;  // not a damaged record: the whole evaluation fails
    } catch (const W_InfoException&) {
        throw;  // a catalogue that could not be had: the whole evaluation fails
    } catch (...) {
        // A truncated record costs just the F step, but what earlier records contributed stays in
        // the sequence and the lists.
        ReportInvalidBuffer(__LINE__);
        return false;
    }
}

// ---- exact and commercial values ------------------------------------------------------------------------

void W_6erBModiAuswerter::PrepareTwoValueKind(const TwoValueKind& kind, int modes, W_BModiBuffer& pb,
                                              W_BModiBuffer& kb, W_ExchangeItemSequence& sequence) {
    for (int i = 1; i <= modes; ++i) {
        // Both floats are read before validity is looked at, because each mode occupies four bytes
        // in either buffer and skipping one would shift the rest.
        const double exact = pb.ReadFloat();
        const double commercial = kb.ReadFloat();
        const bool valid = kind.valid(i);
        const W_LStringW name = Plain(kind.letter, i);
        // One of the two values is enough; the entry then carries both.
        if (HasValue(exact) || HasValue(commercial))
            AddModeClass(sequence, valid, name, exact, commercial, kind.unit(i));
        if (valid) {
            // With 2.4 exact and 2.5 commercial, the position and common lists get 2.4 and the
            // trade list gets 2.5.
            Set(kPositions, name, exact);
            Set(kAlle, name, exact);
            Set(kHandel, name, commercial);
        }
    }
}

bool W_6erBModiAuswerter::BereiteBModiPositionAuf(W_BModiBuffer& pb, W_BModiBuffer& kb,
                                                  W_ExchangeItemSequence& sequence) {
    static const TwoValueKind kind{'B', kValid<W_6erBBerModus>, kUnit<W_6erBBerModus>};
    // The count stands in pb alone; kb continues directly with its floats.
    if (pb.ReadUInt16() != 45) return false;
    PrepareTwoValueKind(kind, 45, pb, kb, sequence);
    return true;
}

bool W_6erBModiAuswerter::BreiteBerModiHolzAuf(int count, W_BModiBuffer& pb, W_BModiBuffer& kb,
                                               W_ExchangeItemSequence& sequence) {
    static const TwoValueKind kind{'H', kValid<W_6erHBerModus>, kUnit<W_6erHBerModus>};
    if (count != kProfileCount) return false;
    PrepareTwoValueKind(kind, 205, pb, kb, sequence);
    // Runs with H already; the call in the following K or P step then finds the flag set and
    // returns.
    FillOtherKindsZeros();
    return true;
}

bool W_6erBModiAuswerter::BreiteBerModiKunststoffAuf(int count, W_BModiBuffer& pb, W_BModiBuffer& kb,
                                                     W_ExchangeItemSequence& sequence) {
    static const TwoValueKind kind{'K', kValid<W_6erKBerModus>, kUnit<W_6erKBerModus>};
    if (count != kProfileCount) return false;
    PrepareTwoValueKind(kind, 205, pb, kb, sequence);
    FillOtherKindsZeros();
    // Gives position formulas a zero for the P modes this material lacks. The P step uses the same
    // flag, as an evaluation runs one of the two.
    if (!complementaryZerosDone_) {
        for (int i = 1; i <= 211; ++i)
            Set(kPositions, Plain('P', i), 0.0);
        complementaryZerosDone_ = true;
    }
    return true;
}

bool W_6erBModiAuswerter::BreiteBerModiAluPlusAuf(int count, W_BModiBuffer& pb, W_BModiBuffer& kb,
                                                  W_ExchangeItemSequence& sequence) {
    static const TwoValueKind kind{'P', kValid<W_6erUBerModus>, kUnit<W_6erUBerModus>};
    // The count passed in was read once, ahead of the H block, so it is compared with 205 although
    // 211 P values are read next.
    if (count != kProfileCount) return false;
    PrepareTwoValueKind(kind, 211, pb, kb, sequence);
    FillOtherKindsZeros();
    if (!complementaryZerosDone_) {
        for (int i = 1; i <= 205; ++i)
            Set(kPositions, Plain('K', i), 0.0);
        complementaryZerosDone_ = true;
    }
    return true;
}

// ---- zero values for the modes of other kinds -----------------------------------------------------------

// So that a roller-shutter formula finds a value for every mode of the other letters it may name.
void W_6erBModiAuswerter::FillRollladenZeros() {
    // One loop up to 211, the highest P number, covers the letters; the inner limits are 205 for H
    // and K, 45 for B and 25 for G and J.
    for (int i = 1; i <= 211; ++i) {
        if (i <= 205) {
            Set(kRollladen, Plain('H', i), 0.0);
            Set(kRollladen, Plain('K', i), 0.0);
        }
        Set(kRollladen, Plain('P', i), 0.0);
        if (i <= 45) Set(kRollladen, Plain('B', i), 0.0);
        Set(kRollladen, Padded('F', i), 0.0);
        Set(kRollladen, Plain('F', i), 0.0);
        if (i <= 25) {
            Set(kRollladen, Padded('G', i), 0.0);
            Set(kRollladen, Plain('G', i), 0.0);
            Set(kRollladen, Padded('J', i), 0.0);
            Set(kRollladen, Plain('J', i), 0.0);
        }
    }
}

// So that a position formula finds a value for the roller-shutter, insect-screen and blind modes.
void W_6erBModiAuswerter::FillOtherKindsZeros() {
    if (otherKindsZerosDone_) return;
    // 37 is the number of R modes; G and J stop at 25 and get the padded name here.
    for (int i = 1; i <= 37; ++i) {
        Set(kPositions, Padded('R', i), 0.0);
        Set(kPositions, Plain('R', i), 0.0);
        if (i <= 25) {
            Set(kPositions, Padded('G', i), 0.0);
            Set(kPositions, Padded('J', i), 0.0);
        }
    }
    otherKindsZerosDone_ = true;
}

// ---------------------------------------------------------------------------------------------------------
// W_6erAllgBModiAuswerter

bool W_6erAllgBModiAuswerter::PrepareHolzAndProfile(W_BModiBuffer& pb, W_BModiBuffer& kb,
                                                    W_ExchangeItemSequence& sequence) {
    // Read once for two blocks: the H step and the K or P step both check this value.
    const int count = pb.ReadInt16();
    if (!BreiteBerModiHolzAuf(count, pb, kb, sequence)) return false;
    // The H step has moved both buffers to the next block. It is read as P for aluplus and as K
    // for the other materials, including holz and alu.
    if (material_.CompareNoCase(W_LStringW(u"aluplus")) == 0)
        return BreiteBerModiAluPlusAuf(count, pb, kb, sequence);
    return BreiteBerModiKunststoffAuf(count, pb, kb, sequence);
}

bool W_6erAllgBModiAuswerter::BereiteBerModiAuf(W_ExchangeItemClass* result) {
    try {
        W_BModiBuffer pb;
        W_BModiBuffer kb;
        std::unique_ptr<W_ExchangeItemSequence> sequence = BereiteBModiAllgemeinAuf(pb, kb, result);
        // A null result item has already produced a null sequence, so result can be used below
        // without a further test.
        if (!sequence || !PrepareHolzAndProfile(pb, kb, *sequence)) return false;
        std::unique_ptr<W_ExchangeValue> blob = GetBModiSequenceToTransfer(sequence.get());
        sequence.reset();
        if (!blob || !result->AddItem(std::move(blob))) throw std::bad_alloc();
        W_FormularValue weight;
        // The weight is the exact value of mode B45, which the B step put into the position list;
        // it is 0.0 when the list has no such entry.
        const double gewicht =
            GetPositionsBerModi().GetValue(W_LStringW(u"B45"), weight) ? weight.GetValue() : 0.0;
        if (!result->AddValue(W_LStringW(u"gewicht"), X_Double(gewicht))) throw std::bad_alloc();
        return true;
    } catch (...) {
        // A failure does not roll back: the lists keep what was written, and the result may
        // already hold the blob if the weight could not be added.
        ReportInvalidBuffer(__LINE__);
        return false;
    }
}

bool W_6erAllgBModiAuswerter::BerechnungsModiAuswerten(W_BModiBuffer& pb, W_BModiBuffer& kb,
                                                       W_BModiBuffer& rb, W_BModiBuffer& jb,
                                                       W_BModiBuffer& gb, W_BModiBuffer& cb,
                                                       W_BModiBuffer& fm) {
    try {
        // Fills the lists from the caller's buffers and drops the sequence on return, hence the
        // null result. Init is not called here, so clearing older values is up to the caller, and
        // pb and kb are left advanced.
        std::unique_ptr<W_ExchangeItemSequence> sequence =
            BereiteBerechnungsModiAllgemeinAuf(pb, kb, rb, jb, gb, cb, fm, nullptr);
        return sequence && PrepareHolzAndProfile(pb, kb, *sequence);
    } catch (...) {
        ReportInvalidBuffer(__LINE__);
        return false;
    }
}
