// The trees the exchange benchmarks run on, shared by the timing program and the one that counts bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "wrl/WExchange.h"

namespace bench {

inline int64_t MaxTreeSize() {
    const char* text = std::getenv("HX_BENCH_MAX_N");
    const long long n = text ? std::atoll(text) : 0;
    return n > 0 ? n : 1000000;
}

// Names of the length exchange keys have ("wert_0000042"): longer than a string keeps without a block.
inline std::vector<W_LStringW> Names(int64_t n, const char* prefix) {
    std::vector<W_LStringW> names;
    names.reserve(static_cast<size_t>(n));
    char buf[32];
    for (int64_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s%07lld", prefix, static_cast<long long>(i));
        names.emplace_back(buf);
    }
    return names;
}

// A class of n int32 values with distinct names.
inline std::unique_ptr<W_ExchangeItemClass> FlatClass(const std::vector<W_LStringW>& names) {
    auto root = std::make_unique<W_ExchangeItemClass>(u"werte");
    for (size_t i = 0; i < names.size(); ++i)
        root->AddItem(new W_ExchangeValue(names[i], X_Int32(static_cast<int32_t>(i))));
    return root;
}

inline std::unique_ptr<W_ExchangeItemClass> FlatTree(int64_t n) {
    return FlatClass(Names(n, "wert_"));
}

// A tree as modules exchange them, with about n items: a sequence of records of five values of every
// common type, beside a keyed sequence of texts.
inline std::unique_ptr<W_ExchangeItemClass> RecordTree(int64_t n) {
    auto root = std::make_unique<W_ExchangeItemClass>(u"global");
    root->AddVersionEntry(2);
    auto* records = root->AddItem(std::make_unique<W_ExchangeItemSequence>(u"positionen"));
    auto* keyed = root->AddItem(std::make_unique<W_ExchangeStringKeySequence>(u"texte"));
    char buf[40];
    for (int64_t i = 0; i < n / 7; ++i) {
        auto* record = records->AddItem(std::make_unique<W_ExchangeItemClass>(u"position"));
        record->AddValue(u"nr", X_Int32(static_cast<int32_t>(i)));
        std::snprintf(buf, sizeof buf, "Fenster %lld links", static_cast<long long>(i));
        record->AddValue(u"bezeichnung", X_String(W_LStringW(buf)));
        record->AddValue(u"breite_mm", X_Double(1230.5 + static_cast<double>(i % 100)));
        record->AddValue(u"aktiv", X_Bool(i % 2 == 0));
        record->AddValue(u"objekt_id", X_Id(W_ID(1000000 + i)));
        std::snprintf(buf, sizeof buf, "text_%07lld", static_cast<long long>(i));
        keyed->AddValue(W_LStringW(buf), X_String(W_LStringW(u"Beschlag")));
    }
    return root;
}

using TreeMaker = std::unique_ptr<W_ExchangeItemClass> (*)(int64_t);

// Every item of the tree, the root included.
inline int64_t CountItems(const W_ExchangeItem& root) {
    int64_t count = 0;
    std::vector<const W_ExchangeItem*> work{&root};
    while (!work.empty()) {
        const W_ExchangeItem* item = work.back();
        work.pop_back();
        ++count;
        if (const W_ExchangeNode* node = item->GetExchangeNode())
            for (int i = 0; i < node->GetCount(); ++i)
                work.push_back(node->GetItemByIdx(i));
    }
    return count;
}

}  // namespace bench
