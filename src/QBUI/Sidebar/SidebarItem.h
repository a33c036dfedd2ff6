#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QUuid>

namespace qb::ui {

// What a sidebar row stands for in the sidebar's selection: Insights, the
// Recurring Bills checklist, the receipt list of one scope, or a saved
// search (which no row carries; it mirrors the window model's active one).
// A plain value; two are equal when case and payload are.
class SidebarItem {
public:
    // The numbers are the hash's case numbers.
    enum class Kind { insights = 0, recurringBills = 1, scope = 2, savedSearch = 3 };

    SidebarItem() = default;
    static SidebarItem insights() { return SidebarItem(Kind::insights); }
    static SidebarItem recurringBills() { return SidebarItem(Kind::recurringBills); }
    static SidebarItem scope(const core::ReceiptFilter::Scope& scope)
    {
        SidebarItem item(Kind::scope);
        item.scope_ = scope;
        return item;
    }
    static SidebarItem savedSearch(const QUuid& id)
    {
        SidebarItem item(Kind::savedSearch);
        item.savedSearchID_ = id;
        return item;
    }

    Kind kind() const { return kind_; }
    // Meaningful only for the case that carries it.
    const core::ReceiptFilter::Scope& scopeValue() const { return scope_; }
    const QUuid& savedSearchID() const { return savedSearchID_; }

    friend bool operator==(const SidebarItem& a, const SidebarItem& b)
    {
        if (a.kind_ != b.kind_)
            return false;
        if (a.kind_ == Kind::scope)
            return a.scope_ == b.scope_;
        if (a.kind_ == Kind::savedSearch)
            return a.savedSearchID_ == b.savedSearchID_;
        return true;
    }
    friend bool operator!=(const SidebarItem& a, const SidebarItem& b) { return !(a == b); }
    friend size_t qHash(const SidebarItem& item, size_t seed = 0)
    {
        seed = ::qHash(static_cast<int>(item.kind_), seed);
        if (item.kind_ == Kind::scope)
            return qHash(item.scope_, seed);
        if (item.kind_ == Kind::savedSearch)
            return ::qHash(item.savedSearchID_, seed);
        return seed;
    }

private:
    explicit SidebarItem(Kind kind)
        : kind_(kind)
    {}

    Kind kind_ = Kind::insights;
    core::ReceiptFilter::Scope scope_;
    QUuid savedSearchID_;
};

} // namespace qb::ui

Q_DECLARE_METATYPE(qb::ui::SidebarItem)
