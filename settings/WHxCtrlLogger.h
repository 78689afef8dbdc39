// The process-wide diagnostic logger: a log tree of copied exchange items, a time log and named text logs,
// collected during a run and written into the log folder by Save.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "wrl/WContainers.h"
#include "wrl/WExchange.h"
#include "wrl/WFile.h"
#include "wrl/WString.h"

class W_HxCtrlLogger {
  public:
    W_DECLARE_HEAP

    // A named text log: tab-separated lines, written to <name>.dat.
    struct W_UniversalEntry {
        W_DECLARE_HEAP
        W_LStringW name;
        W_String_Array lines;
    };
    // Owns its entries.
    class W_UniversalEntryList : public W_PtrArray<W_UniversalEntry, W_ListGrundTyp> {
      public:
        W_UniversalEntryList() { SetMultiTyp(false); }
    };

    // Creates the logger when there is none (false when that fails or the name is not a safe file name).
    // Answers whether the logger's name equals `name` ignoring case.
    static bool InitInstance(const W_LStringW& name);
    // The logger, or null; nothing creates it on demand.
    static W_HxCtrlLogger* GetInstance() { return instance_; }
    // Ends the logger without saving.
    static void ReleaseInstance();

    W_HxCtrlLogger(const W_HxCtrlLogger&) = delete;
    W_HxCtrlLogger& operator=(const W_HxCtrlLogger&) = delete;

    // Files a deep copy of `item` under `name`, or under name_1, name_2, ... when the name is taken.
    bool Add(const W_LStringW& name, const W_ExchangeItemClass& item);
    // Records a step's duration; always true.
    bool AddTime(const W_LStringW& name, double milliseconds);
    // Appends "first TAB second TAB type TAB value" to the entry (created when new, names compared ignoring
    // case). False when no entry could be had: the name is not a safe file name, or memory ran out.
    bool AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                   const W_LStringW& value);
    bool AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second, int value);
    bool AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                   double value);
    bool AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                   bool value);
    // A literal text is a text, not a bool.
    bool AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                   const char* value) {
        return AddUniLog(entryName, first, second, W_LStringW(value));
    }
    bool AddUniLog(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                   const char16_t* value) {
        return AddUniLog(entryName, first, second, W_LStringW(value));
    }

    // The log folder: "logs" below the log base folder of the system settings (read on each call); empty
    // when no log base is set.
    W_FileName GetLogPath() const;
    // Writes the entries' files, the time log (appended) and the tree's XML file into the log folder, which
    // it does not create. `release` drops the tree, the name and the time records afterwards. Always false.
    bool Save(bool release);

    // What has been collected.
    const W_LStringW& GetName() const { return name; }
    const W_ExchangeItemClass* GetTree() const { return tree.get(); }
    const W_String_Array& GetTimeLines() const { return timeLines; }
    const W_UniversalEntryList& GetEntries() const { return entries; }

  private:
    explicit W_HxCtrlLogger(const W_LStringW& name);
    ~W_HxCtrlLogger();

    W_UniversalEntry* GetUniLogEntry(const W_LStringW& name);
    bool AddUniLine(const W_LStringW& entryName, const W_LStringW& first, const W_LStringW& second,
                    const char* type, const W_LStringW& value);
    static W_LStringW ToXML(const W_ExchangeItem& item);
    static std::unique_ptr<W_ExchangeItem> FromXML(const W_LStringW& text);
    // Adds the sequence "timelog" of the time lines to the tree; reports when the heap cannot give it.
    void AddTimeLogSequence();
    void Release();

    static W_HxCtrlLogger* instance_;

    W_LStringW name;
    W_String_Array timeLines;
    std::unique_ptr<W_ExchangeItemClass> tree;
    std::vector<double> timeValues;  // milliseconds, parallel to timeLines
    W_UniversalEntryList entries;
    // The entries by the case folding of their names, so that finding one does not compare every name.
    std::unordered_map<W_LStringW, W_UniversalEntry*> entryIndex;
    // Per name filed more than once: the counter from which the search for a free key goes on.
    std::unordered_map<W_LStringW, int> nextCounters;
};
