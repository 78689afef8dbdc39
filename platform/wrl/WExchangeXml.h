// The XML form of exchange-item trees: a writer (a visitor over the tree) and a reader that builds a tree
// from a parsed document. Every value type, null values and version entries round-trip.
#pragma once

#include <memory>

#include "wrl/WExchange.h"

// Writes the visited tree as XML text.
class W_ExchangeItemXMLStringWriter : public IExchangeItemVisitor {
  public:
    explicit W_ExchangeItemXMLStringWriter(bool withDeclaration = true);
    ~W_ExchangeItemXMLStringWriter() override;
    void BeginNode(const W_ExchangeNode& node, const W_LStringW& name) override;
    void EndNode(const W_ExchangeNode& node, const W_LStringW& name) override;
    void VisitValue(const W_ExchangeValue& value) override;
    // The XML text written so far (complete once the root node has ended).
    W_LStringW GetXML() const;
    std::string GetXMLUtf8() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A parsed XML document.
class W_XMLDOMDocument {
  public:
    W_XMLDOMDocument();
    ~W_XMLDOMDocument();
    bool CreateInstance(W_Error& error);
    bool FromString(const W_LStringW& text, W_Error& error);
    bool FromUtf8(const std::string& text, W_Error& error);
    struct Impl;
    Impl& GetImpl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// The XML text of a tree (root included).
W_LStringW WExchangeItemToXML(const W_ExchangeItem& item);
std::string WExchangeItemToXMLUtf8(const W_ExchangeItem& item);
// Builds a tree from XML text; null with a report in `error` for malformed text.
std::unique_ptr<W_ExchangeItem> WExchangeItemFromXML(const std::string& utf8, W_Error& error);
// The tree read back from its XML text: what WExchangeItemFromXML(WExchangeItemToXMLUtf8(item)) answers,
// without a text of its own.
std::unique_ptr<W_ExchangeItem> WExchangeItemCopyThroughXml(const W_ExchangeItem& item, W_Error& error);

// Builds a tree from a parsed document. The comparator is accepted for the platform's signature.
std::unique_ptr<W_ExchangeItem> W_ExchangeItem_CreateFromXML(const W_XMLDOMDocument& document, W_Error& error,
                                                             const IComparator* comparator);
